#include "app/decode/port_text.h"

#include "app/decode/format_caches.h"

#include <cstdio>

namespace quillet {
namespace decode_detail {
namespace {

std::string_view PortText(NameCache& cache, std::uint16_t port) {
    if (const NameNode* e = FindNumber(cache, port))
        return e->Text();
    char buf[8];
    int n = std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(port));
    return CachedNumber(cache, port, std::string_view(buf, static_cast<std::size_t>(n)));
}

} // namespace

std::string_view TcpPortText(FormatCaches& caches, std::uint16_t port) {
    return PortText(caches.tcpPort, port);
}

std::string_view UdpPortText(FormatCaches& caches, std::uint16_t port) {
    return PortText(caches.udpPort, port);
}

} // namespace decode_detail

std::string_view TcpPortText(std::uint16_t port) {
    return decode_detail::TcpPortText(decode_detail::ProcessFormatCaches(), port);
}

std::string_view UdpPortText(std::uint16_t port) {
    return decode_detail::UdpPortText(decode_detail::ProcessFormatCaches(), port);
}

} // namespace quillet
