// devhost_probe: a member of the host's group as an attacker would be, for
// the live host tests. Each mode tries one way of reaching beyond its own
// session and prints what the host answered, one line each:
//
//   steal PATH          opens a file while nobody captures, waits for SIGUSR1
//                       (someone else now holds the binding), then reads,
//                       asks for the ring's files (as the holder would, and as
//                       a control code), filters, reconfigures and closes the
//                       binding
//   power PATH          PowerDown and PowerUp, over and over
//   windows PATH N      N notify windows of distinct ids
//   wedge PATH ADAPTER  holds ADAPTER with a notify window and never reads its
//                       connection; on SIGUSR1 lets the driver go (Deinit)
//   nohello PATH N      N connections that never say Hello; how many the host
//                       closes within 10 s
//   sessions PATH N     N sessions at once (Hello said); how many were served,
//                       and the refusal of the first that was not; then waits
//                       for SIGUSR1

#include "abi/control_codes.h"
#include "abi/shared_ring.h"
#include "base/bytes.h"
#include "tests/devhost/probe_client.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using quillet::testing::ProbeClient;
namespace wire = quillet::devmgr::wire;
namespace driver = quillet::driver;

void Print(const char* what, const std::optional<wire::Reply>& reply) {
    if (!reply) {
        std::printf("%s broken\n", what);
    } else {
        std::printf("%s result %u error %u count %u text %s\n", what, reply->result,
                    reply->lastError, reply->count, reply->text.c_str());
    }
    std::fflush(stdout);
}

void WaitForSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    int received = 0;
    sigwait(&set, &received);
}

std::vector<std::uint8_t> Word(std::uint32_t value) {
    std::vector<std::uint8_t> bytes(4);
    quillet::StoreLe32(bytes.data(), value);
    return bytes;
}

int Steal(ProbeClient& client) {
    const std::uint32_t drv = client.Load();
    client.Init(drv);
    const std::uint32_t file = client.Open(drv);
    std::printf("opened %u\n", file);
    std::fflush(stdout);
    WaitForSignal();
    std::vector<std::uint8_t> records;
    Print("read", client.Control(drv, file, driver::CTL_READ_RECORDS, {}, 65536, &records));
    std::printf("read bytes %zu\n", records.size());
    wire::Call map;
    map.operation = wire::Operation::MapRing;
    map.a = drv;
    map.b = file;
    std::vector<wire::Fd> files;
    Print("map", client.Call(map, {}, nullptr, 0, &files));
    std::printf("map files %zu\n", files.size());
    Print("share", client.Control(drv, file, driver::CTL_SHARE_RING, {}, 64));
    // A program of one instruction that keeps nothing: RET 0.
    const std::vector<std::uint8_t> rejectAll = {0x06, 0, 0, 0, 0, 0, 0, 0};
    Print("filter", client.Control(drv, file, driver::CTL_SET_FILTER, rejectAll, 0));
    std::vector<std::uint8_t> oid(8 + 4 + driver::kOidRecordSlack, 0);
    quillet::StoreLe32(oid.data(), 0x0001010E); // the packet filter: none
    quillet::StoreLe32(oid.data() + 4, 4);
    Print("oid", client.Control(drv, file, driver::CTL_SET_OID, oid,
                                static_cast<std::uint32_t>(oid.size())));
    Print("timeout", client.Control(drv, file, driver::CTL_SET_READ_TIMEOUT,
                                    Word(driver::kReadNeverWaits), 0));
    Print("buffer", client.Control(drv, file, driver::CTL_SET_BUFFER_SIZE, Word(4096), 0));
    Print("close", client.Control(drv, file, driver::CTL_CLOSE_ADAPTER, {}, 0));
    // A second file now: refused by the driver, and no way in either.
    const std::uint32_t second = client.Open(drv);
    Print("second", client.Control(drv, second, driver::CTL_READ_RECORDS, {}, 65536));
    return 0;
}

int Power(ProbeClient& client) {
    const std::uint32_t drv = client.Load();
    client.Init(drv);
    for (int i = 0; i < 20; ++i) {
        wire::Call call;
        call.operation = i % 2 == 0 ? wire::Operation::PowerDown : wire::Operation::PowerUp;
        call.a = drv;
        call.b = driver::kDeviceContext;
        if (!client.Call(call)) {
            std::printf("power broken\n");
            return 1;
        }
    }
    std::printf("power done\n");
    return 0;
}

int Windows(ProbeClient& client, int count) {
    const std::uint32_t drv = client.Load();
    client.Init(drv);
    const std::uint32_t file = client.Open(drv);
    int refused = 0;
    for (int i = 1; i <= count; ++i) {
        const auto reply = client.Control(drv, file, driver::CTL_SET_NOTIFY_WINDOW,
                                          Word(static_cast<std::uint32_t>(i)), 0);
        if (reply && reply->result == 0)
            ++refused;
    }
    std::printf("windows refused %d of %d\n", refused, count);
    return 0;
}

int Wedge(ProbeClient& client, const std::string& adapter) {
    const std::uint32_t drv = client.Load();
    client.Init(drv);
    const std::uint32_t file = client.Open(drv);
    Print("bind", client.OpenAdapter(drv, file, adapter));
    Print("window", client.Control(drv, file, driver::CTL_SET_NOTIFY_WINDOW, Word(77), 0));
    WaitForSignal();
    wire::Call call;
    call.operation = wire::Operation::Deinit;
    call.a = drv;
    call.b = driver::kDeviceContext;
    Print("deinit", client.Call(call));
    return 0;
}

int NoHello(const std::string& path, int count) {
    std::vector<wire::Fd> held;
    for (int i = 0; i < count; ++i) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        wire::Fd s(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (::connect(s.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            break;
        held.push_back(std::move(s));
    }
    std::printf("connected %zu\n", held.size());
    std::fflush(stdout);
    std::size_t closed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<bool> seen(held.size(), false);
    while (closed < held.size() && std::chrono::steady_clock::now() < end) {
        std::vector<pollfd> fds;
        for (auto& s : held)
            fds.push_back({s.Get(), POLLIN, 0});
        ::poll(fds.data(), fds.size(), 200);
        for (std::size_t i = 0; i < fds.size(); ++i) {
            char byte = 0;
            if (!seen[i] && (fds[i].revents & (POLLHUP | POLLIN)) != 0 &&
                ::recv(fds[i].fd, &byte, 1, MSG_DONTWAIT) == 0) {
                seen[i] = true;
                ++closed;
            }
        }
    }
    std::printf("closed %zu\n", closed);
    return 0;
}

int Sessions(const std::string& path, int count) {
    std::vector<ProbeClient> clients(static_cast<std::size_t>(count));
    int served = 0;
    std::string refusal;
    for (ProbeClient& client : clients) {
        std::string why;
        if (client.Connect(path, &why))
            ++served;
        else if (refusal.empty())
            refusal = why;
    }
    std::printf("served %d refused %s\n", served, refusal.c_str());
    std::fflush(stdout);
    WaitForSignal();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    if (argc < 3) {
        std::fprintf(stderr, "usage: devhost_probe MODE PATH [ARG]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::string path = argv[2];
    if (mode == "nohello")
        return NoHello(path, argc > 3 ? std::atoi(argv[3]) : 64);
    if (mode == "sessions")
        return Sessions(path, argc > 3 ? std::atoi(argv[3]) : 17);
    ProbeClient client;
    std::string why;
    if (!client.Connect(path, &why)) {
        std::printf("refused %s\n", why.c_str());
        return 1;
    }
    if (mode == "steal")
        return Steal(client);
    if (mode == "power")
        return Power(client);
    if (mode == "windows")
        return Windows(client, argc > 3 ? std::atoi(argv[3]) : 1000);
    if (mode == "wedge")
        return Wedge(client, argc > 3 ? argv[3] : "SAMPLE1");
    std::fprintf(stderr, "devhost_probe: no mode %s\n", mode.c_str());
    return 2;
}
