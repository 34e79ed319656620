#include "app/ui/dialogs/details_view_widget.h"

#include "app/res/images.h"
#include "app/res/resource_ids.h"
#include "app/ui/dialog_launcher.h"
#include "app/ui/dialogs/dialog_style.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>

namespace quillet::dialogs {
namespace {

// Dialog resource 141 in dialog units.
constexpr int kTemplateWidth = 113;
constexpr int kTemplateHeight = 110;

// The image list: root, Ethernet, protocol items, totals.
constexpr int kImageIcons[] = {res::kIconRoot, res::kIconEthernet, res::kIconProtocol,
                               res::kIconTotals};

QTreeWidgetItem* ItemOf(TreeItem item) {
    return reinterpret_cast<QTreeWidgetItem*>(item);
}

} // namespace

DetailsViewWidget::DetailsViewWidget(CDetailsView& logic, ui::StatisticsFeed* feed, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), logic_(logic) {
    setObjectName(QStringLiteral("CDetailsView"));
    setWindowTitle(QStringLiteral("Statistics"));
    ApplyDialogColours(*this);

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("StatisticsTree"));
    tree_->setProperty("controlId", 1032);
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setIconSize(QSize(16, 16));
    tree_->setFont(BoldVariant(font()));
    // Long counts scroll sideways rather than being cut short.
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree_->setTextElideMode(Qt::ElideNone);

    for (int i = 0; i < 4; ++i) {
        images_[i].addPixmap(res::ResourceImage(kImageIcons[i], 16), QIcon::Normal);
        images_[i].addPixmap(res::ResourceImage(kImageIcons[i], 16), QIcon::Selected);
    }

    const QRect size = DialogUnitsToPixels(font(), 0, 0, kTemplateWidth, kTemplateHeight);
    // At least as large as a handheld's 240-pixel wide screen shows it; the deepest item
    // and its count fit in that width with the bold font.
    resize(qMax(size.width(), 240), qMax(size.height(), 240));

    if (feed != nullptr) {
        connect(feed, &ui::StatisticsFeed::CountersChanged, this,
                [this](const PacketCounts& counters) {
                    logic_.SetCounterCopy(counters);
                    ScheduleRefresh();
                });
    }
    logic_.Refresh(*this);
}

void DetailsViewWidget::ScheduleRefresh() {
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QTimer::singleShot(kLiveRefreshMs, this, [this] {
        refreshPending_ = false;
        logic_.Refresh(*this);
    });
}

void DetailsViewWidget::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    tree_->setGeometry(rect());
}

void DetailsViewWidget::done(int result) {
    closed_ = true;
    QDialog::done(result);
}

bool DetailsViewWidget::WindowExists() {
    return !closed_ && tree_ != nullptr;
}

void DetailsViewWidget::SetRedraw(bool on) {
    tree_->setUpdatesEnabled(on);
    if (on)
        FitLongestLabel();
}

void DetailsViewWidget::FitLongestLabel() {
    // The dialog grows (never shrinks) until its longest label shows in full, as far as
    // the screen allows; beyond that the tree scrolls sideways.
    tree_->resizeColumnToContents(0);
    const int needed = tree_->header()->sectionSize(0) + 2 * tree_->frameWidth() +
                       tree_->verticalScrollBar()->sizeHint().width() + 4;
    int room = needed;
    if (const QScreen* s = screen())
        room = s->availableGeometry().width();
    const int wide = std::min(needed, room);
    if (wide > width())
        resize(wide, height());
}

void DetailsViewWidget::DeleteAllItems() {
    madeVisible_ = nullptr;
    tree_->clear();
}

TreeItem DetailsViewWidget::InsertItem(std::u16string_view text, int image, int selectedImage,
                                       TreeItem parent, TreeInsert where) {
    const QString label = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    auto* item = new QTreeWidgetItem(QStringList{label});
    if (image >= 0 && image < 4) {
        QIcon icon;
        icon.addPixmap(images_[image].pixmap(16), QIcon::Normal);
        if (selectedImage >= 0 && selectedImage < 4)
            icon.addPixmap(images_[selectedImage].pixmap(16), QIcon::Selected);
        item->setIcon(0, icon);
    }

    QTreeWidgetItem* parentItem = ItemOf(parent);
    const int siblings = parentItem ? parentItem->childCount() : tree_->topLevelItemCount();
    int position = siblings;
    if (where == TreeInsert::Sorted) {
        for (int i = 0; i < siblings; ++i) {
            QTreeWidgetItem* sibling = parentItem ? parentItem->child(i) : tree_->topLevelItem(i);
            if (QString::compare(label, sibling->text(0), Qt::CaseInsensitive) < 0) {
                position = i;
                break;
            }
        }
    }
    if (parentItem)
        parentItem->insertChild(position, item);
    else
        tree_->insertTopLevelItem(position, item);
    return reinterpret_cast<TreeItem>(item);
}

void DetailsViewWidget::EnsureVisible(TreeItem item) {
    QTreeWidgetItem* target = ItemOf(item);
    if (target == nullptr)
        return;
    for (QTreeWidgetItem* up = target->parent(); up != nullptr; up = up->parent())
        up->setExpanded(true);
    tree_->scrollToItem(target);
    madeVisible_ = target;
}

// The tree draws no connecting lines of its own; its branch indicators stand for them.
void DetailsViewWidget::SetStyles(const TreeStyles& styles) {
    tree_->setRootIsDecorated(styles.linesAtRoot);
    tree_->setDragEnabled(styles.dragAndDrop);
    tree_->setEditTriggers(styles.editLabels ? QAbstractItemView::DoubleClicked
                                             : QAbstractItemView::NoEditTriggers);
}

} // namespace quillet::dialogs
