#include "platform/ndis/live_interfaces.h"

#include "platform/ndis/ndis_core.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>

namespace quillet::ndis_detail {

namespace {

// ARPHRD_ETHER and ARPHRD_LOOPBACK: interfaces whose frames carry a 14-byte
// Ethernet header in a capture.
constexpr long kTypeEthernet = 1;
constexpr long kTypeLoopback = 772;

std::optional<std::string> ReadLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

std::optional<long long> ReadNumber(const std::filesystem::path& file) {
    auto line = ReadLine(file);
    if (!line)
        return std::nullopt;
    long long value = 0;
    const char* end = line->data() + line->size();
    auto [ptr, ec] = std::from_chars(line->data(), end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::string DisplayNameOf(const std::filesystem::path& dir, long type, const std::string& name) {
    std::string text;
    if (type == kTypeLoopback)
        text = "Loopback interface (" + name + ")";
    else if (Exists(dir / "wireless") || Exists(dir / "phy80211"))
        text = "Wireless LAN adapter (" + name + ")";
    else if (Exists(dir / "device"))
        text = "Ethernet adapter (" + name + ")";
    else
        text = "Virtual Ethernet adapter (" + name + ")";
    if (text.size() > kMaximumDisplayNameLength)
        text.resize(kMaximumDisplayNameLength);
    return text;
}

} // namespace

std::optional<LiveInterface> DescribeLiveInterface(std::string_view name,
                                                   const std::filesystem::path& root) {
    if (!ValidAdapterName(name) || name.find('/') != std::string_view::npos || name == "." ||
        name == "..")
        return std::nullopt;
    const std::filesystem::path dir = root / std::string(name);
    auto type = ReadNumber(dir / "type");
    if (!type || (*type != kTypeEthernet && *type != kTypeLoopback))
        return std::nullopt;
    LiveInterface live;
    live.name = std::string(name);
    live.displayName = DisplayNameOf(dir, static_cast<long>(*type), live.name);
    live.index = static_cast<int>(ReadNumber(dir / "ifindex").value_or(0));
    return live;
}

std::vector<LiveInterface> ListLiveInterfaces(const std::filesystem::path& root) {
    std::vector<LiveInterface> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        if (auto live = DescribeLiveInterface(entry.path().filename().string(), root))
            found.push_back(std::move(*live));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.index != b.index ? a.index < b.index : a.name < b.name;
    });
    return found;
}

std::optional<std::array<std::uint8_t, 6>> ParseHardwareAddress(std::string_view text) {
    if (text.size() != 17)
        return std::nullopt;
    std::array<std::uint8_t, 6> address{};
    for (std::size_t i = 0; i < 6; ++i) {
        if (i > 0 && text[i * 3 - 1] != ':')
            return std::nullopt;
        unsigned value = 0;
        const char* first = text.data() + i * 3;
        auto [ptr, ec] = std::from_chars(first, first + 2, value, 16);
        if (ec != std::errc() || ptr != first + 2)
            return std::nullopt;
        address[i] = static_cast<std::uint8_t>(value);
    }
    return address;
}

AdapterProperties ReadLiveProperties(std::string_view name, const std::string& description,
                                     const std::filesystem::path& root) {
    const std::filesystem::path dir = root / std::string(name);
    AdapterProperties p;
    p.description = description;
    if (auto line = ReadLine(dir / "address"))
        if (auto address = ParseHardwareAddress(*line))
            p.currentAddress = *address;
    p.permanentAddress = p.currentAddress;
    if (auto mtu = ReadNumber(dir / "mtu"); mtu && *mtu > 0 && *mtu <= kLargestLiveLookahead)
        p.maximumFrameSize = static_cast<std::uint32_t>(*mtu);
    // Frames are sent at most an MTU long, but the kernel hands up longer
    // ones: segments merged on receive and offloaded sends seen before they
    // are cut into segments.
    p.maximumLookahead = std::max(p.maximumFrameSize, kLargestOffloadedPacket);
    // The speed file holds Mbit/s, or -1 (or an error) where the interface
    // cannot tell; the object counts 100 bit/s.
    if (auto mbits = ReadNumber(dir / "speed"); mbits && *mbits > 0 && *mbits <= 400000)
        p.linkSpeed = static_cast<std::uint32_t>(*mbits * 10000);
    // The carrier file cannot be read while the interface is down: no link.
    if (auto carrier = ReadNumber(dir / "carrier"))
        p.connected = *carrier == 1;
    else if (Exists(dir / "carrier"))
        p.connected = false;
    if (auto tx = ReadNumber(dir / "statistics" / "tx_packets"); tx && *tx >= 0)
        p.framesSent = static_cast<std::uint64_t>(*tx);
    if (auto rx = ReadNumber(dir / "statistics" / "rx_packets"); rx && *rx >= 0)
        p.framesReceived = static_cast<std::uint64_t>(*rx);
    return p;
}

} // namespace quillet::ndis_detail
