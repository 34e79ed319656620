#include "app/decode/host_name_resolver.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace quillet {
namespace {

std::atomic<HostNameResolver> g_resolver{nullptr};

} // namespace

std::optional<std::string> ResolveHostName(const std::uint8_t* address) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    std::memcpy(&sa.sin_addr, address, 4);
    char host[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr,
                    0, NI_NAMEREQD) != 0)
        return std::nullopt;
    return std::string(host);
}

void SetHostNameResolver(HostNameResolver resolver) {
    g_resolver.store(resolver, std::memory_order_release);
}

std::optional<std::string> LookUpHostName(const std::uint8_t* address) {
    HostNameResolver r = g_resolver.load(std::memory_order_acquire);
    return r != nullptr ? r(address) : ResolveHostName(address);
}

} // namespace quillet
