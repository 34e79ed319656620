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
        int commandId = 0;
        int bitmapId = 0;
        bool enabled = true;
        QColor textColour;
        bool separator = false;
        QString text;
        int check = 0;
        QPixmap bitmap;
        // Keyboard hints, additions to the item: the position in `text` of the letter
        // that chooses it while the menu is open (-1: none), and the shortcut shown at
        // the item's right end.
        int mnemonic = -1;
        QString shortcut;
    };

    explicit COwnerDrawMenu(QWidget* parent = nullptr);

    // False once the menu holds kMaxItems items. Texts are cut to kMaxTextLength.
    bool AddItem(const QString& text, int commandId, int bitmapId, const QColor& textColour,
                 bool enabled = true);
    bool AddSeparator(const QColor& lineColour);

    void SetBitmapColumnColour(const QColor& colour) { columnColour_ = colour; }
    void SetItemBackground(const QColor& colour) { background_ = colour; }
    void SetSelectedColours(const QColor& text, const QColor& background);

    // Loads the bitmaps and fixes the column width and item height; call once, after
    // every item is added.
    void BuildPopup();

    // The item's mnemonic letter (its position in the text, -1 for none) and the
    // shortcut text shown beside it. Call before BuildPopup.
    void SetKeyHints(int commandId, int mnemonic, const QString& shortcut);

    void Enable(int commandId, bool enabled);
    // Stores the check state and replaces the item's bitmap (182 on, 181 off).
    void SetCheck(int commandId, int check, int bitmapId);

    // Shows the menu with its bottom-left corner at `bottomLeft` (global coordinates),
    // moved so that it stays on the screen.
    void PopupAbove(const QPoint& bottomLeft);

    const std::vector<Item>& Items() const { return items_; }
    const Item* FindItem(int commandId) const;
    const MenuMetrics& Metrics() const { return metrics_; }
    int SelectedIndex() const { return selected_; }
    // The item's rectangle inside the menu, for tests and for drawing.
    QRect ItemRect(int index) const;

    QSize sizeHint() const override;

signals:
    void CommandChosen(int commandId);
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
    // The enabled item whose mnemonic letter is `letter`, or -1.
    int IndexForMnemonic(const QString& letter) const;
    void DrawSeparator(QPainter& painter, const Item& item, const QRect& rect) const;
    void DrawItem(QPainter& painter, const Item& item, const QRect& rect, bool selected) const;

    std::vector<Item> items_;
    std::vector<int> heights_;
    int width_ = 0;
    QColor columnColour_;
    QColor background_;
    QColor selectedText_;
    QColor selectedBackground_;
    int nextSeparatorId_ = kFirstSeparatorId;
    MenuMetrics metrics_;
    int selected_ = -1;
};

} // namespace quillet::ui
