#include "app/ui/splitter_bar.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <algorithm>

namespace quillet::ui {

Edges EdgesOf(const QRect& rect) {
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

QRect RectOf(const Edges& edges) {
    // A pane pushed past its far edge keeps an empty rectangle rather than a negative one.
    return QRect(edges.left, edges.top, std::max(0, edges.Width()), std::max(0, edges.Height()));
}

CSplitterBar::CSplitterBar(QWidget* parent, int id, bool horizontal)
    : QWidget(parent), id_(id), horizontal_(horizontal) {
    setObjectName(QStringLiteral("CSplitterBar"));
    setCursor(horizontal ? Qt::SplitVCursor : Qt::SplitHCursor);
    if (parent != nullptr) {
        const QRect client = parent->rect();
        limits_ = horizontal ? SplitterLimits{client.top(), client.top() + client.height()}
                             : SplitterLimits{client.left(), client.left() + client.width()};
    }
    raise();
    show();
}

void CSplitterBar::SetPanes(QWidget* first, QWidget* second) {
    first_ = first;
    second_ = second;
    if (first == nullptr || second == nullptr) {
        return;
    }
    const Edges firstPane = EdgesOf(first->geometry());
    setGeometry(RectOf(BarForFirstPane(firstPane, horizontal_)));
    raise();
    LayoutPanes();
    limits_ = LimitsForPanes(EdgesOf(first->geometry()), EdgesOf(second->geometry()), horizontal_);
}

void CSplitterBar::LayoutPanes() {
    if (first_ == nullptr || second_ == nullptr) {
        return;
    }
    const PaneLayout layout = ui::LayoutPanes(EdgesOf(geometry()), EdgesOf(first_->geometry()),
                                              EdgesOf(second_->geometry()), horizontal_, kBorder);
    first_->setGeometry(RectOf(layout.first));
    second_->setGeometry(RectOf(layout.second));
    raise();
    if (parentWidget() != nullptr) {
        parentWidget()->update();
    }
}

void CSplitterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::WindowText));
}

int CSplitterBar::AxisCoordinate(const QPoint& parentPoint) const {
    return horizontal_ ? parentPoint.y() : parentPoint.x();
}

void CSplitterBar::ShowDragRect(const QPoint& parentPoint) {
    if (dragRect_ == nullptr) {
        dragRect_ = new QRubberBand(QRubberBand::Line, parentWidget());
    }
    const Edges moved = MoveBarTo(EdgesOf(dragStart_), AxisCoordinate(parentPoint), horizontal_);
    dragRect_->setGeometry(RectOf(moved));
    dragRect_->show();
    dragRect_->raise();
}

void CSplitterBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Qt grabs the mouse for the widget that took the press until the release.
    tracking_ = true;
    dragStart_ = geometry();
    ShowDragRect(mapToParent(event->position().toPoint()));
}

void CSplitterBar::mouseMoveEvent(QMouseEvent* event) {
    if (tracking_ && (event->buttons() & Qt::LeftButton)) {
        ShowDragRect(mapToParent(event->position().toPoint()));
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CSplitterBar::mouseReleaseEvent(QMouseEvent* event) {
    if (tracking_ && event->button() == Qt::LeftButton) {
        const QPoint point = mapToParent(event->position().toPoint());
        if (dragRect_ != nullptr) {
            dragRect_->hide();
        }
        const int position = ClampBarPosition(AxisCoordinate(point), limits_);
        setGeometry(RectOf(MoveBarTo(EdgesOf(geometry()), position, horizontal_)));
        update();
        tracking_ = false;
        LayoutPanes();
        if (parentWidget() != nullptr) {
            QEvent moved(kSplitterMovedEvent);
            QCoreApplication::sendEvent(parentWidget(), &moved);
        }
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace quillet::ui
