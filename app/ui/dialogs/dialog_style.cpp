#include "app/ui/dialogs/dialog_style.h"

#include "app/res/string_table.h"

#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>

namespace quillet::dialogs {
namespace {

std::function<void(const QString&)>& Sink() {
    static std::function<void(const QString&)> sink;
    return sink;
}

} // namespace

void ApplyDialogColours(QDialog& dialog) {
    // The dialog and its labels and check boxes draw the text colour on the base colour
    // (black on white on a light desktop; labels have no background of their own); line
    // and text edits keep the palette of the platform.
    QPalette palette = dialog.palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Text));
    dialog.setPalette(palette);
    dialog.setAutoFillBackground(true);
    // The light blue buttons belong to a light desktop; a dark one keeps its own.
    if (palette.color(QPalette::Window).lightness() < 128)
        return;
    dialog.setStyleSheet(
        QStringLiteral("QPushButton { background-color: rgb(192, 192, 255); color: black;"
                       " border: 1px solid rgb(96, 96, 160); padding: 2px 6px; }"
                       "QPushButton:default { border: 2px solid rgb(64, 64, 128); }"
                       "QPushButton:pressed { background-color: rgb(160, 160, 224); }"));
}

QFont BoldVariant(const QFont& font) {
    QFont bold(font);
    bold.setWeight(QFont::Bold);
    return bold;
}

QRect DialogUnitsToPixels(const QFont& font, int x, int y, int width, int height) {
    const QFontMetrics metrics(font);
    const int cx = qMax(1, metrics.averageCharWidth());
    const int cy = qMax(1, metrics.height());
    return QRect(x * cx / 4, y * cy / 8, width * cx / 4, height * cy / 8);
}

int MessageBoxTitleWidth(const QString& title, const QFont& font) {
    // Title bars draw their text in bold, beside a window icon and up to four buttons, each
    // about as wide as the bar is high (a line and its padding); one more such square
    // covers the frame's margins.
    const QFontMetrics bold(BoldVariant(font));
    return bold.horizontalAdvance(title) + 6 * (bold.height() + 8);
}

void ShowDialogMessage(QWidget* parent, std::u16string_view text) {
    const QString message = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    if (Sink()) {
        Sink()(message);
        return;
    }
    const QString title = QString::fromUtf16(res::kApplicationName);
    QMessageBox box(QMessageBox::Information, title, message, QMessageBox::Ok, parent);
    // A short message makes a box narrower than its title bar needs: the window manager
    // then cuts the title. A spacer across the box's grid keeps it at least that wide.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(MessageBoxTitleWidth(title, box.font()), 0,
                                      QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}

void SetMessageSink(std::function<void(const QString&)> sink) {
    Sink() = std::move(sink);
}

} // namespace quillet::dialogs
