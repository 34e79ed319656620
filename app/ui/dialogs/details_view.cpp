#include "app/ui/dialogs/details_view.h"

#include <cmath>
#include <string>

namespace quillet::dialogs {
namespace {

std::u16string Decimal(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

// A share below half a percent rounds to nothing; it is shown as "0", as for no packets.
std::u16string PercentText(std::uint32_t count, std::uint32_t all) {
    if (all == 0)
        return u"0";
    const double share = static_cast<double>(count) * 100.0 / static_cast<double>(all);
    return Decimal(static_cast<std::uint64_t>(std::round(share)));
}

std::u16string CountedItemText(std::u16string_view name, std::uint32_t count, std::uint32_t all) {
    std::u16string text(name);
    text += u": ";
    text += Decimal(count);
    text += u" (";
    text += PercentText(count, all);
    text += u"%)";
    return text;
}

std::u16string TotalItemText(std::u16string_view name, std::uint32_t number) {
    std::u16string text(name);
    text += u": ";
    text += Decimal(number);
    return text;
}

// Every step looks at the window first: a refresh that meets a closing dialog stops
// without touching it.
void CDetailsView::Refresh(StatisticsTreeControl& tree) {
    using C = TrafficCounter;
    if (!tree.WindowExists())
        return;
    tree.SetRedraw(false);
    if (!tree.WindowExists())
        return;
    tree.DeleteAllItems();
    if (!tree.WindowExists())
        return;
    const TreeItem root = tree.InsertItem(u"All Packets", kStatisticsImageRoot,
                                          kStatisticsImageRoot, 0, TreeInsert::Sorted);

    const std::uint32_t all = copy_[C::AllPackets];
    if (all > 0 && copy_[C::Ethernet] > all)
        copy_[C::Ethernet] = all;
    const std::uint32_t ethernetCount = all > 0 ? copy_[C::Ethernet] : 0;
    if (!tree.WindowExists())
        return;
    const TreeItem ethernet =
        tree.InsertItem(CountedItemText(u"Ethernet", ethernetCount, all), kStatisticsImageEthernet,
                        kStatisticsImageEthernet, root, TreeInsert::Sorted);

    auto counted = [&](std::u16string_view name, C counter, TreeItem parent) -> TreeItem {
        if (copy_[counter] == 0 || !tree.WindowExists())
            return 0;
        return tree.InsertItem(CountedItemText(name, copy_[counter], all), kStatisticsImageProtocol,
                               kStatisticsImageProtocol, parent, TreeInsert::Sorted);
    };
    const TreeItem arp = counted(u"ARP", C::ARP, ethernet);
    TreeItem tcp = 0;
    TreeItem udp = 0;
    TreeItem icmp = 0;
    TreeItem igmp = 0;
    if (const TreeItem ip = counted(u"IP", C::IP, ethernet); ip != 0) {
        tcp = counted(u"TCP", C::TCP, ip);
        udp = counted(u"UDP", C::UDP, ip);
        icmp = counted(u"ICMP", C::ICMP, ip);
        igmp = counted(u"IGMP", C::IGMP, ip);
    }

    if (!tree.WindowExists())
        return;
    tree.InsertItem(TotalItemText(u"Total Packets", all), kStatisticsImageTotals,
                    kStatisticsImageTotals, 0, TreeInsert::Last);
    if (!tree.WindowExists())
        return;
    tree.InsertItem(TotalItemText(u"Total Bytes", copy_[C::TotalBytes]), kStatisticsImageTotals,
                    kStatisticsImageTotals, 0, TreeInsert::Last);
    // The full decoding level's counters, after the system's items; like the
    // system's protocol items only those above 0 (the classic level counts
    // none of them, so its tree is the system's).
    for (const FullLevelCounter& counter : kFullLevelCounters) {
        if (copy_[counter.counter] == 0)
            continue;
        if (!tree.WindowExists())
            return;
        const std::string_view name = counter.name;
        tree.InsertItem(
            CountedItemText(std::u16string(name.begin(), name.end()), copy_[counter.counter], all),
            kStatisticsImageProtocol, kStatisticsImageProtocol, 0, TreeInsert::Last);
    }

    // The deepest protocol item is made visible; the IP item itself never is.
    TreeItem visible = ethernet;
    for (TreeItem candidate : {igmp, icmp, udp, tcp, arp}) {
        if (candidate != 0) {
            visible = candidate;
            break;
        }
    }
    if (!tree.WindowExists())
        return;
    tree.EnsureVisible(visible);
    if (!tree.WindowExists())
        return;
    tree.SetStyles(TreeStyles{});
    if (!tree.WindowExists())
        return;
    tree.SetRedraw(true);
}

} // namespace quillet::dialogs
