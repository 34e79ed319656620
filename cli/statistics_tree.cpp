#include "cli/statistics_tree.h"

#include <cmath>

namespace quillet::cli {
namespace {

// "name: count (percent%)"; the share is rounded half away from zero.
std::string Counted(const char* name, std::uint32_t count, std::uint32_t all) {
    std::string percent = "0";
    if (all > 0)
        percent = std::to_string(
            static_cast<long long>(std::round(static_cast<double>(count) * 100.0 / all)));
    return std::string(name) + ": " + std::to_string(count) + " (" + percent + "%)";
}

} // namespace

std::vector<std::string> StatisticsTreeLines(PacketCounts c, DecodeLevel level) {
    using T = TrafficCounter;
    const std::uint32_t all = c[T::AllPackets];
    if (c[T::Ethernet] > all)
        c[T::Ethernet] = all;
    std::vector<std::string> lines;
    lines.push_back("All Packets");
    lines.push_back("  " + Counted("Ethernet", all > 0 ? c[T::Ethernet] : 0, all));
    // Children sorted by their text: ARP before IP; ICMP, IGMP, TCP, UDP.
    if (c[T::ARP] > 0)
        lines.push_back("    " + Counted("ARP", c[T::ARP], all));
    if (c[T::IP] > 0) {
        lines.push_back("    " + Counted("IP", c[T::IP], all));
        const std::pair<const char*, T> children[] = {
            {"ICMP", T::ICMP}, {"IGMP", T::IGMP}, {"TCP", T::TCP}, {"UDP", T::UDP}};
        for (const auto& [name, counter] : children) {
            if (c[counter] > 0)
                lines.push_back("      " + Counted(name, c[counter], all));
        }
    }
    lines.push_back("Total Packets: " + std::to_string(all));
    lines.push_back("Total Bytes: " + std::to_string(c[T::TotalBytes]));
    if (level == DecodeLevel::Full) {
        // As in the statistics dialog: the counters above 0.
        for (const FullLevelCounter& counter : kFullLevelCounters) {
            if (c[counter.counter] > 0)
                lines.push_back(Counted(counter.name, c[counter.counter], all));
        }
    }
    return lines;
}

} // namespace quillet::cli
