#pragma once

// COwnerDrawMenu: a pop-up menu that draws its own items: a column of bitmaps at the
// left, the texts beside it, separators as thin lines, disabled texts in grey. The main
// frame builds its "Tools" and "Options" menus with it; choosing an item emits its
// command number.

#include "app/ui/menu_geometry.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <vector>

namespace quillet::ui {

class COwnerDrawMenu : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxItems = 50;
    static constexpr int kMaxTextLength = 63;
    static constexpr int kFirstSeparatorId = 19720;

    struct Item {
        int command_id = 0;
        int bitmap_id = 0;
        bool enabled = true;
        QColor text_colour;
        bool separator = false;
        QString text;
        int check = 0;
        QPixmap bitmap;
    };

    explicit COwnerDrawMenu(QWidget* parent = nullptr);

    // False once the menu holds kMaxItems items. Texts are cut to kMaxTextLength.
    bool AddItem(const QString& text, int command_id, int bitmap_id, const QColor& text_colour,
                 bool enabled = true);
    bool AddSeparator(const QColor& line_colour);

    void SetBitmapColumnColour(const QColor& colour) { column_colour_ = colour; }
    void SetItemBackground(const QColor& colour) { background_ = colour; }
    void SetSelectedColours(const QColor& text, const QColor& background);

    // Loads the bitmaps and fixes the column width and item height; call once, after
    // every item is added.
    void BuildPopup();

    void Enable(int command_id, bool enabled);
    // Stores the check state and replaces the item's bitmap (182 on, 181 off).
    void SetCheck(int command_id, int check, int bitmap_id);

    // Shows the menu with its bottom-left corner at `bottom_left` (global coordinates),
    // moved so that it stays on the screen.
    void PopupAbove(const QPoint& bottom_left);

    const std::vector<Item>& Items() const { return items_; }
    const Item* FindItem(int command_id) const;
    const MenuMetrics& Metrics() const { return metrics_; }
    int SelectedIndex() const { return selected_; }
    // The item's rectangle inside the menu, for tests and for drawing.
    QRect ItemRect(int index) const;

    QSize sizeHint() const override;

signals:
    void CommandChosen(int command_id);
    void AboutToShow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Measure();
    int IndexAt(const QPoint& point) const;
    void MoveSelection(int step);
    void Choose(int index);
    void DrawSeparator(QPainter& painter, const Item& item, const QRect& rect) const;
    void DrawItem(QPainter& painter, const Item& item, const QRect& rect, bool selected) const;

    std::vector<Item> items_;
    std::vector<int> heights_;
    int width_ = 0;
    QColor column_colour_;
    QColor background_;
    QColor selected_text_;
    QColor selected_background_;
    int next_separator_id_ = kFirstSeparatorId;
    MenuMetrics metrics_;
    int selected_ = -1;
};

} // namespace quillet::ui
