#include "app/ui/owner_draw_menu.h"

#include "app/res/images.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

namespace quillet::ui {
namespace {

Edges ToEdges(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Room between an item's text and its shortcut, and after the shortcut.
constexpr int kShortcutGap = 16;
constexpr int kShortcutMargin = 6;

} // namespace

COwnerDrawMenu::COwnerDrawMenu(QWidget* parent) : QWidget(parent, Qt::Popup) {
    const QPalette palette = QApplication::palette();
    columnColour_ = palette.color(QPalette::Button);
    background_ = palette.color(QPalette::Button);
    selectedText_ = palette.color(QPalette::Highlight);
    selectedBackground_ = QColor(0, 180, 0);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool COwnerDrawMenu::AddItem(const QString& text, int commandId, int bitmapId,
                             const QColor& textColour, bool enabled) {
    if (items_.size() >= kMaxItems) {
        return false;
    }
    Item item;
    item.commandId = commandId;
    item.bitmapId = bitmapId;
    item.enabled = enabled;
    item.textColour = textColour;
    item.text = text.left(kMaxTextLength);
    items_.push_back(std::move(item));
    return true;
}

bool COwnerDrawMenu::AddSeparator(const QColor& lineColour) {
    if (items_.size() >= kMaxItems) {
        return false;
    }
    Item item;
    item.commandId = nextSeparatorId_++;
    item.separator = true;
    item.textColour = lineColour;
    items_.push_back(std::move(item));
    return true;
}

void COwnerDrawMenu::SetKeyHints(int commandId, int mnemonic, const QString& shortcut) {
    for (Item& item : items_) {
        if (item.commandId == commandId && !item.separator) {
            item.mnemonic = mnemonic >= 0 && mnemonic < item.text.size() ? mnemonic : -1;
            item.shortcut = shortcut;
        }
    }
}

void COwnerDrawMenu::SetSelectedColours(const QColor& text, const QColor& background) {
    selectedText_ = text;
    selectedBackground_ = background;
}

void COwnerDrawMenu::BuildPopup() {
    std::vector<Extent> sizes;
    for (Item& item : items_) {
        if (item.separator || item.bitmapId == 0) {
            continue;
        }
        item.bitmap = res::ResourceImage(item.bitmapId);
        if (!item.bitmap.isNull()) {
            sizes.push_back({item.bitmap.width(), item.bitmap.height()});
        }
    }
    metrics_ = MetricsForBitmaps(sizes);
    Measure();
}

void COwnerDrawMenu::Measure() {
    // The item height grows with every text taller than it, for later items too, exactly
    // as the platform's measure calls would leave it; so measure once more with the
    // final height for a uniform list.
    const QFontMetrics fm(font());
    heights_.assign(items_.size(), 0);
    width_ = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const QSize text = fm.size(Qt::TextExpandTabs | Qt::TextSingleLine, items_[i].text);
            const Extent size =
                MeasureItem(items_[i].separator, {text.width(), text.height()}, metrics_);
            heights_[i] = size.cy;
            const int shortcut =
                items_[i].shortcut.isEmpty()
                    ? 0
                    : kShortcutGap + fm.horizontalAdvance(items_[i].shortcut) + kShortcutMargin;
            width_ = std::max(width_, size.cx + shortcut);
        }
    }
    updateGeometry();
    resize(sizeHint());
    update();
}

void COwnerDrawMenu::Enable(int commandId, bool enabled) {
    for (Item& item : items_) {
        if (item.commandId == commandId && !item.separator && item.enabled != enabled) {
            item.enabled = enabled;
            update();
        }
    }
}

void COwnerDrawMenu::SetCheck(int commandId, int check, int bitmapId) {
    for (Item& item : items_) {
        if (item.commandId != commandId || item.separator) {
            continue;
        }
        item.check = check;
        item.bitmapId = bitmapId;
        item.bitmap = res::ResourceImage(bitmapId);
        if (!item.bitmap.isNull()) {
            const MenuMetrics widened =
                WidenForBitmap(metrics_, {item.bitmap.width(), item.bitmap.height()});
            if (!(widened == metrics_)) {
                metrics_ = widened;
                Measure();
            }
        }
        update();
    }
}

const COwnerDrawMenu::Item* COwnerDrawMenu::FindItem(int commandId) const {
    for (const Item& item : items_) {
        if (item.commandId == commandId) {
            return &item;
        }
    }
    return nullptr;
}

QSize COwnerDrawMenu::sizeHint() const {
    int height = 0;
    for (int h : heights_) {
        height += h;
    }
    return {std::max(width_, 1), std::max(height, 1)};
}

QRect COwnerDrawMenu::ItemRect(int index) const {
    if (index < 0 || index >= static_cast<int>(heights_.size())) {
        return {};
    }
    int top = 0;
    for (int i = 0; i < index; ++i) {
        top += heights_[i];
    }
    return QRect(0, top, width(), heights_[index]);
}

void COwnerDrawMenu::PopupAbove(const QPoint& bottomLeft) {
    emit AboutToShow();
    selected_ = -1;
    const QSize size = sizeHint();
    QPoint topLeft(bottomLeft.x(), bottomLeft.y() - size.height());
    if (const QScreen* screen = QGuiApplication::screenAt(bottomLeft)) {
        const QRect area = screen->availableGeometry();
        topLeft.setX(std::clamp(topLeft.x(), area.left(),
                                std::max(area.left(), area.right() - size.width())));
        topLeft.setY(std::clamp(topLeft.y(), area.top(),
                                std::max(area.top(), area.bottom() - size.height())));
    }
    setGeometry(QRect(topLeft, size));
    show();
    setFocus();
}

int COwnerDrawMenu::IndexAt(const QPoint& point) const {
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        if (ItemRect(i).contains(point)) {
            return i;
        }
    }
    return -1;
}

void COwnerDrawMenu::mouseMoveEvent(QMouseEvent* event) {
    int index = IndexAt(event->position().toPoint());
    if (index >= 0 && items_[index].separator) {
        index = -1;
    }
    if (index != selected_) {
        selected_ = index;
        update();
    }
}

void COwnerDrawMenu::mouseReleaseEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint())) {
        close();
        return;
    }
    Choose(IndexAt(event->position().toPoint()));
}

void COwnerDrawMenu::leaveEvent(QEvent*) {
    if (selected_ != -1) {
        selected_ = -1;
        update();
    }
}

void COwnerDrawMenu::MoveSelection(int step) {
    const int count = static_cast<int>(items_.size());
    if (count == 0) {
        return;
    }
    int index = selected_;
    for (int tries = 0; tries < count; ++tries) {
        index = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
        if (!items_[index].separator) {
            selected_ = index;
            update();
            return;
        }
    }
}

void COwnerDrawMenu::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Down:
        MoveSelection(1);
        break;
    case Qt::Key_Up:
        MoveSelection(-1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        Choose(selected_);
        break;
    case Qt::Key_Escape:
        close();
        break;
    default:
        if (const int index = IndexForMnemonic(event->text()); index >= 0) {
            Choose(index);
            return;
        }
        QWidget::keyPressEvent(event);
    }
}

int COwnerDrawMenu::IndexForMnemonic(const QString& letter) const {
    if (letter.size() != 1 || !letter.at(0).isLetterOrNumber()) {
        return -1;
    }
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        const Item& item = items_[i];
        if (!item.separator && item.enabled && item.mnemonic >= 0 &&
            item.text.at(item.mnemonic).toCaseFolded() == letter.at(0).toCaseFolded()) {
            return i;
        }
    }
    return -1;
}

void COwnerDrawMenu::Choose(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) {
        return;
    }
    const Item& item = items_[index];
    if (item.separator || !item.enabled) {
        return;
    }
    const int id = item.commandId;
    close();
    emit CommandChosen(id);
}

void COwnerDrawMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        const QRect r = ItemRect(i);
        if (items_[i].separator) {
            DrawSeparator(painter, items_[i], r);
        } else {
            DrawItem(painter, items_[i], r, i == selected_);
        }
    }
}

void COwnerDrawMenu::DrawSeparator(QPainter& painter, const Item& item, const QRect& rect) const {
    painter.fillRect(rect, background_);
    if (metrics_.hasBitmaps) {
        painter.fillRect(QRect(rect.left(), rect.top(), metrics_.columnWidth, rect.height()),
                         columnColour_);
    }
    const SeparatorLine line = PlaceSeparator(ToEdges(rect), metrics_);
    painter.fillRect(QRect(line.left, line.top, std::max(0, line.right - line.left), 2),
                     item.textColour);
}

void COwnerDrawMenu::DrawItem(QPainter& painter, const Item& item, const QRect& rect,
                              bool selected) const {
    if (metrics_.hasBitmaps && !selected) {
        painter.fillRect(QRect(rect.left(), rect.top(), metrics_.columnWidth, rect.height()),
                         columnColour_);
    }
    const QFontMetrics fm(font());
    const int textCy = fm.height();
    const Extent bitmap{item.bitmap.width(), item.bitmap.height()};
    const ItemPlacement place = PlaceItem(ToEdges(rect), metrics_, bitmap, textCy);
    if (!item.bitmap.isNull()) {
        painter.drawPixmap(place.bitmapLeft, place.bitmapTop, item.bitmap);
    }
    const QRect fill(place.fill.left, place.fill.top, place.fill.Width(), place.fill.Height());
    const QColor fillColour = selected ? selectedBackground_ : background_;
    painter.fillRect(fill, fillColour);
    painter.setPen(fillColour);
    painter.drawRect(fill.adjusted(0, 0, -1, -1));

    QColor textColour;
    switch (ChooseTextColour(item.enabled, selected)) {
    case TextColour::DisabledGrey:
        textColour = QColor::fromRgb(kDisabledTextRgb);
        break;
    case TextColour::SelectedText:
        textColour = selectedText_;
        break;
    case TextColour::ItemText:
        textColour = item.textColour;
        break;
    }
    painter.setPen(textColour);
    painter.drawText(QRect(place.textLeft, place.textTop, rect.right() - place.textLeft, textCy),
                     Qt::TextExpandTabs | Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop,
                     item.text);
    if (item.mnemonic >= 0) {
        // The mnemonic letter underlined, one pixel below the text's base line.
        const int left = place.textLeft + fm.horizontalAdvance(item.text.left(item.mnemonic));
        const int wide = fm.horizontalAdvance(item.text.at(item.mnemonic));
        const int under = place.textTop + fm.ascent() + 1;
        painter.drawLine(left, under, left + wide - 1, under);
    }
    if (!item.shortcut.isEmpty()) {
        painter.drawText(QRect(place.textLeft, place.textTop,
                               rect.right() - kShortcutMargin - place.textLeft, textCy),
                         Qt::TextSingleLine | Qt::AlignRight | Qt::AlignTop, item.shortcut);
    }
}

} // namespace quillet::ui
