// The statistics tree: the items for counter sets, their order and texts, the item made
// visible, the closed-window rule, live refreshes and closing the dialog.

#include "app/ui/dialog_launcher.h"
#include "app/ui/dialogs/details_view.h"
#include "app/ui/dialogs/details_view_widget.h"
#include "dialog_test_support.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>
#include <thread>

namespace quillet::dialogs {
namespace {

using testing::N;

PacketCounts Counts(std::uint32_t all, std::uint32_t ethernet, std::uint32_t ip, std::uint32_t udp,
                    std::uint32_t tcp, std::uint32_t arp, std::uint32_t icmp, std::uint32_t igmp,
                    std::uint32_t bytes) {
    PacketCounts c;
    c.values = {all, ethernet, ip, udp, tcp, arp, icmp, igmp, bytes};
    return c;
}

void Dump(QTreeWidgetItem* item, int depth, std::vector<std::string>& lines) {
    lines.push_back(std::string(2 * depth, ' ') + item->text(0).toStdString());
    for (int i = 0; i < item->childCount(); ++i)
        Dump(item->child(i), depth + 1, lines);
}

std::vector<std::string> Dump(QTreeWidget& tree) {
    std::vector<std::string> lines;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        Dump(tree.topLevelItem(i), 0, lines);
    return lines;
}

// The item made visible: its ancestors are expanded.
std::string MadeVisible(DetailsViewWidget& dialog) {
    QTreeWidgetItem* item = dialog.MadeVisible();
    if (item == nullptr)
        return "<none>";
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) {
        if (!up->isExpanded())
            return "<collapsed>";
    }
    return item->text(0).toStdString();
}

struct TreeCase {
    const char* name;
    PacketCounts counts;
    std::vector<std::string> tree;
    const char* visible;
};

TEST(DetailsView, TreesForCounterSets) {
    const TreeCase cases[] = {
        {"before any capture",
         Counts(0, 0, 0, 0, 0, 0, 0, 0, 0),
         {"All Packets", "  Ethernet: 0 (0%)", "Total Packets: 0", "Total Bytes: 0"},
         "Ethernet: 0 (0%)"},
        {"ARP only",
         Counts(5, 5, 0, 0, 0, 5, 0, 0, 300),
         {"All Packets", "  Ethernet: 5 (100%)", "    ARP: 5 (100%)", "Total Packets: 5",
          "Total Bytes: 300"},
         "ARP: 5 (100%)"},
        {"one ICMP among four",
         Counts(4, 4, 1, 0, 0, 3, 1, 0, 400),
         {"All Packets", "  Ethernet: 4 (100%)", "    ARP: 3 (75%)", "    IP: 1 (25%)",
          "      ICMP: 1 (25%)", "Total Packets: 4", "Total Bytes: 400"},
         "ICMP: 1 (25%)"},
        {"two ARP among three round to 67",
         Counts(3, 3, 0, 0, 0, 2, 0, 0, 180),
         {"All Packets", "  Ethernet: 3 (100%)", "    ARP: 2 (67%)", "Total Packets: 3",
          "Total Bytes: 180"},
         "ARP: 2 (67%)"},
        {"Ethernet above all packets is clamped",
         Counts(5, 9, 0, 0, 0, 0, 0, 0, 10),
         {"All Packets", "  Ethernet: 5 (100%)", "Total Packets: 5", "Total Bytes: 10"},
         "Ethernet: 5 (100%)"},
        {"every protocol, children sorted by text",
         Counts(120, 120, 100, 30, 61, 20, 7, 2, 18432),
         {"All Packets", "  Ethernet: 120 (100%)", "    ARP: 20 (17%)", "    IP: 100 (83%)",
          "      ICMP: 7 (6%)", "      IGMP: 2 (2%)", "      TCP: 61 (51%)", "      UDP: 30 (25%)",
          "Total Packets: 120", "Total Bytes: 18432"},
         "IGMP: 2 (2%)"},
        {"a share below half a percent shows 0",
         Counts(1000, 1000, 4, 0, 4, 0, 0, 0, 64000),
         {"All Packets", "  Ethernet: 1000 (100%)", "    IP: 4 (0%)", "      TCP: 4 (0%)",
          "Total Packets: 1000", "Total Bytes: 64000"},
         "TCP: 4 (0%)"},
        {"half a percent rounds up",
         Counts(200, 200, 1, 1, 0, 0, 0, 0, 1),
         {"All Packets", "  Ethernet: 200 (100%)", "    IP: 1 (1%)", "      UDP: 1 (1%)",
          "Total Packets: 200", "Total Bytes: 1"},
         "UDP: 1 (1%)"},
        {"an IP item without children is never the one made visible",
         Counts(2, 2, 2, 0, 0, 0, 0, 0, 2),
         {"All Packets", "  Ethernet: 2 (100%)", "    IP: 2 (100%)", "Total Packets: 2",
          "Total Bytes: 2"},
         "Ethernet: 2 (100%)"},
        {"the full level's counters after the system's items, those above 0",
         [] {
             PacketCounts c = Counts(10, 9, 4, 3, 1, 0, 0, 0, 900);
             c[TrafficCounter::IPv6] = 5;
             c[TrafficCounter::ICMPv6] = 1;
             c[TrafficCounter::VlanTagged] = 2;
             c[TrafficCounter::DNS] = 3;
             c[TrafficCounter::TLS] = 1;
             return c;
         }(),
         {"All Packets", "  Ethernet: 9 (90%)", "    IP: 4 (40%)", "      TCP: 1 (10%)",
          "      UDP: 3 (30%)", "Total Packets: 10", "Total Bytes: 900", "IPv6: 5 (50%)",
          "ICMPv6: 1 (10%)", "VLAN-tagged: 2 (20%)", "DNS: 3 (30%)", "TLS: 1 (10%)"},
         "UDP: 3 (30%)"},
        {"counters near their limit",
         Counts(4294967295u, 4294967295u, 0, 0, 0, 0, 0, 0, 4294967295u),
         {"All Packets", "  Ethernet: 4294967295 (100%)", "Total Packets: 4294967295",
          "Total Bytes: 4294967295"},
         "Ethernet: 4294967295 (100%)"},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDetailsView logic;
        logic.SetCounterCopy(c.counts);
        DetailsViewWidget dialog(logic, nullptr);
        EXPECT_EQ(Dump(*dialog.Tree()), c.tree);
        EXPECT_EQ(MadeVisible(dialog), c.visible);
    }
}

TEST(DetailsView, EthernetClampChangesTheCopy) {
    CDetailsView logic;
    logic.SetCounterCopy(Counts(5, 9, 0, 0, 0, 0, 0, 0, 0));
    DetailsViewWidget dialog(logic, nullptr);
    EXPECT_EQ(logic.CounterCopy()[TrafficCounter::Ethernet], 5u);
}

// A tree whose window goes away after a number of operations.
class VanishingTree final : public StatisticsTreeControl {
public:
    explicit VanishingTree(int lifetime) : lifetime_(lifetime) {}
    int operations = 0;
    bool WindowExists() override { return lifetime_-- > 0; }
    void SetRedraw(bool) override { ++operations; }
    void DeleteAllItems() override { ++operations; }
    TreeItem InsertItem(std::u16string_view, int, int, TreeItem, TreeInsert) override {
        return ++operations;
    }
    void EnsureVisible(TreeItem) override { ++operations; }
    void SetStyles(const TreeStyles&) override { ++operations; }

private:
    int lifetime_;
};

TEST(DetailsView, RefreshStopsQuietlyWhenTheWindowGoes) {
    CDetailsView logic;
    logic.SetCounterCopy(Counts(120, 120, 100, 30, 61, 20, 7, 2, 18432));
    for (int lifetime = 0; lifetime < 20; ++lifetime) {
        VanishingTree tree(lifetime);
        logic.Refresh(tree);
        // Never more operations than checks that passed.
        EXPECT_LE(tree.operations, lifetime);
    }
}

TEST(DetailsView, LiveCopiesFromTheCaptureThreadRebuildTheTreeOnTheInterfaceThread) {
    CDetailsView logic;
    ui::StatisticsFeed feed;
    DetailsViewWidget dialog(logic, &feed);
    dialog.show();
    QThread* refreshedOn = nullptr;
    QObject::connect(&feed, &ui::StatisticsFeed::CountersChanged, &dialog,
                     [&refreshedOn] { refreshedOn = QThread::currentThread(); });
    std::thread capture(
        [&feed] { emit feed.CountersChanged(Counts(3, 3, 0, 0, 0, 2, 0, 0, 180)); });
    capture.join();
    QTRY_VERIFY(refreshedOn != nullptr);
    EXPECT_EQ(refreshedOn, QThread::currentThread());
    const std::vector<std::string> expected{"All Packets", "  Ethernet: 3 (100%)",
                                            "    ARP: 2 (67%)", "Total Packets: 3",
                                            "Total Bytes: 180"};
    QTRY_VERIFY(Dump(*dialog.Tree()) == expected);
    EXPECT_EQ(logic.CounterCopy(), Counts(3, 3, 0, 0, 0, 2, 0, 0, 180));
}

TEST(DetailsView, AFloodOfLiveCopiesIsShownByItsLatestCopy) {
    // Counted by a connection that the dialog's destruction still fires: it must
    // outlive the dialog.
    int rebuilds = 0;
    CDetailsView logic;
    ui::StatisticsFeed feed;
    DetailsViewWidget dialog(logic, &feed);
    dialog.show();
    QObject::connect(dialog.Tree()->model(), &QAbstractItemModel::modelReset, &dialog,
                     [&rebuilds] { ++rebuilds; });
    for (std::uint32_t n = 1; n <= 5000; ++n)
        emit feed.CountersChanged(Counts(n, n, n, n, 0, 0, 0, 0, 60 * n));
    QTRY_VERIFY(Dump(*dialog.Tree()).size() == 6);
    EXPECT_EQ(Dump(*dialog.Tree())[4], "Total Packets: 5000");
    EXPECT_LE(rebuilds, 2);
}

TEST(DetailsView, EscapeClosesItAndLaterCopiesLeaveItAlone) {
    CDetailsView logic;
    ui::StatisticsFeed feed;
    DetailsViewWidget dialog(logic, &feed);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    dialog.show();
    QSignalSpy finished(&dialog, &QDialog::finished);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.WindowExists());
    const std::vector<std::string> before = Dump(*dialog.Tree());
    emit feed.CountersChanged(Counts(9, 9, 9, 9, 0, 0, 0, 0, 9));
    EXPECT_EQ(Dump(*dialog.Tree()), before);
}

TEST(DetailsView, ItemsCarryTheirImagesAndTheBoldFont) {
    CDetailsView logic;
    logic.SetCounterCopy(Counts(4, 4, 1, 0, 0, 3, 1, 0, 400));
    DetailsViewWidget dialog(logic, nullptr);
    QTreeWidget& tree = *dialog.Tree();
    EXPECT_TRUE(tree.font().bold());
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        EXPECT_FALSE((*it)->icon(0).isNull()) << (*it)->text(0).toStdString();
    EXPECT_NE(tree.topLevelItem(0)->icon(0).pixmap(16).toImage(),
              tree.topLevelItem(1)->icon(0).pixmap(16).toImage());
}

// Seven-digit counts with their percentages show in full: the dialog grows to its
// longest label, as far as the screen allows.
TEST(DetailsView, TheLongestLabelShowsInFull) {
    CDetailsView logic;
    logic.SetCounterCopy(
        Counts(1877044, 1877044, 1800000, 500000, 1277044, 77044, 22956, 0, 1999999999));
    DetailsViewWidget dialog(logic, nullptr);
    dialog.show();
    QApplication::processEvents();
    QTreeWidget* tree = dialog.Tree();
    const QFontMetrics metrics(tree->font());
    std::vector<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
        items.push_back(*it);
    ASSERT_FALSE(items.empty());
    for (QTreeWidgetItem* item : items) {
        tree->scrollToItem(item);
        const QRect placed = tree->visualItemRect(item);
        const int textRight = placed.left() + 16 + 4 + metrics.horizontalAdvance(item->text(0));
        EXPECT_LE(textRight, tree->viewport()->width() + tree->horizontalScrollBar()->value())
            << item->text(0).toStdString();
        EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0) << item->text(0).toStdString();
    }
}

TEST(DetailsView, PercentTexts) {
    struct Case {
        std::uint32_t count, all;
        const char* text;
    };
    const Case cases[] = {{0, 0, "0"},    {5, 0, "0"},
                          {1, 3, "33"},   {2, 3, "67"},
                          {1, 200, "1"},  {1, 201, "0"},
                          {1, 1000, "0"}, {7, 7, "100"},
                          {9, 4, "225"},  {4294967295u, 1, "429496729500"}};
    for (const Case& c : cases)
        EXPECT_EQ(N(PercentText(c.count, c.all)), c.text) << c.count << "/" << c.all;
}

} // namespace
} // namespace quillet::dialogs
