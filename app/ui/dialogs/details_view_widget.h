#pragma once

// The statistics dialog's window: a tree that fills it, with the four images and the
// bold font. CDetailsView decides what the tree holds; live counter copies arrive from
// the StatisticsFeed on the interface thread. The capture thread sends one copy per
// packet, far more than a person can read, so the copies only replace the dialog's
// counter copy and the tree is rebuilt from the latest one at most every
// kLiveRefreshMs. The dialog has no buttons:
// it closes with the title bar's close button or Escape.

#include "app/ui/dialogs/details_view.h"

#include <QDialog>
#include <QIcon>

class QTreeWidget;
class QTreeWidgetItem;

namespace quillet::ui {
class StatisticsFeed;
} // namespace quillet::ui

namespace quillet::dialogs {

// The shortest time between two rebuilds of the tree during a capture.
inline constexpr int kLiveRefreshMs = 40;

class DetailsViewWidget final : public QDialog, public StatisticsTreeControl {
    Q_OBJECT

public:
    // `logic` (holding the counter copy) must outlive the widget; `feed` may be null.
    DetailsViewWidget(CDetailsView& logic, ui::StatisticsFeed* feed, QWidget* parent = nullptr);

    [[nodiscard]] QTreeWidget* Tree() const { return tree_; }
    // The item the last refresh made visible (nullptr before any).
    [[nodiscard]] QTreeWidgetItem* MadeVisible() const { return madeVisible_; }

    // StatisticsTreeControl.
    bool WindowExists() override;
    void SetRedraw(bool on) override;
    void DeleteAllItems() override;
    TreeItem InsertItem(std::u16string_view text, int image, int selectedImage, TreeItem parent,
                        TreeInsert where) override;
    void EnsureVisible(TreeItem item) override;
    void SetStyles(const TreeStyles& styles) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    CDetailsView& logic_;
    QTreeWidget* tree_ = nullptr;
    void ScheduleRefresh();
    void FitLongestLabel();

    QIcon images_[4];
    QTreeWidgetItem* madeVisible_ = nullptr;
    bool refreshPending_ = false;
    bool closed_ = false;
};

} // namespace quillet::dialogs
