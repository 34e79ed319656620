#include "app/ui/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace quillet::ui {
namespace {

// The window manager puts its frame around a window a little after it is shown.
constexpr int kFrameWaitsMs[] = {0, 150, 600};

bool IsFittedWindow(const QWidget* widget) {
    if (widget == nullptr || !widget->isWindow()) {
        return false;
    }
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

} // namespace

QRect FittedFrame(const QRect& frame, const QMargins& margins, const QRect& area) {
    const int marginWidth = margins.left() + margins.right();
    const int marginHeight = margins.top() + margins.bottom();
    const int width = std::min(frame.width(), area.width());
    const int height = std::min(frame.height(), area.height());
    const int contentsWidth = std::max(width - marginWidth, 1);
    const int contentsHeight = std::max(height - marginHeight, 1);
    QRect fitted(frame.topLeft(),
                 QSize(contentsWidth + marginWidth, contentsHeight + marginHeight));
    fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() + 1 - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() + 1 - fitted.height()));
    return fitted;
}

void FitOnScreen(QWidget* window) {
    if (window == nullptr || !window->isVisible() || window->isMaximized() ||
        window->isFullScreen()) {
        return;
    }
    const QScreen* screen = window->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QMargins margins =
        window->windowHandle() != nullptr ? window->windowHandle()->frameMargins() : QMargins();
    const QRect frame(window->pos(), window->size().grownBy(margins));
    const QRect fitted = FittedFrame(frame, margins, area);
    if (fitted == frame) {
        return;
    }
    const QSize contents = fitted.size().shrunkBy(margins);
    if (contents != window->size()) {
        window->resize(contents.expandedTo(window->minimumSize()));
    }
    if (fitted.topLeft() != frame.topLeft()) {
        window->move(fitted.topLeft());
    }
}

ScreenFitter::ScreenFitter(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

ScreenFitter::~ScreenFitter() {
    qApp->removeEventFilter(this);
}

bool ScreenFitter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (IsFittedWindow(widget)) {
            QPointer<QWidget> window(widget);
            for (const int wait : kFrameWaitsMs) {
                QTimer::singleShot(wait, this, [window] { FitOnScreen(window); });
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillet::ui
