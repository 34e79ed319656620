// Whole sessions against a real driver host in this process: up to three
// clients connect (with a Hello or garbage), hand over lanes (well formed or
// not, with a doorbell or without), make calls of every operation with made-up files, codes,
// lengths and flags, send raw packets, and hang up, in any order, while the test adapter indicates
// frames. The host may refuse anything; it must never crash, hang on a call, or stop serving: after
// each input a new client still loads the driver. The ring files it hands over (Operation::MapRing)
// always map.
//
// Reads are tamed: a CTL_READ_RECORDS is always sent after a read timeout that
// never waits, so no call sits in the driver for long.

#include "abi/control_codes.h"
#include "base/bytes.h"
#include "devhost/host_server.h"
#include "devhost/listen_socket.h"
#include "fuzz/fuzz_reader.h"
#include "hostwire/host_protocol.h"
#include "hostwire/host_socket.h"
#include "hostwire/lane_doorbell.h"
#include "platform/devmgr/device_manager.h"
#include "platform/devmgr/driver_library_path.h"
#include "platform/devmgr/shared_ring_reader.h"
#include "platform/kernel/event.h"
#include "platform/ndis/ndis_start.h"
#include "platform/ndis/test_miniport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quillet;
namespace wire = quillet::devmgr::wire;

namespace {

constexpr char kAdapter[] = "FUZZ0";
constexpr std::uint32_t kCodes[] = {
    driver::CTL_SET_MIN_TO_COPY,   driver::CTL_GET_EVENT_NAME,
    driver::CTL_SET_READ_TIMEOUT,  driver::CTL_NOP,
    driver::CTL_OPEN_ADAPTER,      driver::CTL_CLOSE_ADAPTER,
    driver::CTL_SET_FILTER,        driver::CTL_READ_RECORDS,
    driver::CTL_SEND_FRAME,        driver::CTL_GET_ADAPTER_NAMES,
    driver::CTL_RESET_ADAPTER,     driver::CTL_SET_OID,
    driver::CTL_QUERY_OID,         driver::CTL_SET_BUFFER_SIZE,
    driver::CTL_SET_NOTIFY_WINDOW, driver::CTL_CLEAR_NOTIFY_WINDOW,
    driver::CTL_GET_DROP_COUNT,
};

using Input = fuzz::FuzzReader;

std::string gSocket;
std::filesystem::path gRoot;
devhost::HostServer* gServer = nullptr;

wire::Fd Dial() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, gSocket.c_str(), sizeof address.sun_path - 1);
    wire::Fd s(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    const timeval limit{5, 0};
    ::setsockopt(s.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(s.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(s.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {};
    return s;
}

struct Lane {
    wire::Fd socket;
    wire::SharedMemory bulk;
    std::unique_ptr<wire::LaneDoorbell> doorbell; // calls through the memory file
    std::uint32_t sequence = 0;
};

// A call the host has not answered within this time is a host that hangs.
constexpr std::chrono::seconds kCallLimit{5};

struct Client {
    wire::Fd primary;
    std::vector<Lane> lanes;
};

bool Hello(Client& c) {
    std::vector<std::uint8_t> packet;
    wire::Message m;
    return wire::SendPacket(c.primary.Get(), wire::Encode(7, wire::Hello{})) &&
           wire::ReceivePacket(c.primary.Get(), packet, nullptr, nullptr) > 0 &&
           wire::Decode(packet, m) == wire::DecodeError::None &&
           m.header.type == wire::MessageType::HelloReply && m.helloReply.status == 0;
}

void AddLane(Client& c, bool wellFormed, bool withDoorbell = false) {
    int pair[2];
    if (!c.primary.Valid() || c.lanes.size() >= 20 ||
        ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    Lane lane;
    lane.socket = wire::Fd(pair[0]);
    wire::Fd theirs(pair[1]);
    wire::AddLane add;
    if (withDoorbell)
        add.bulkBytes = wire::kLaneBulkBytes + wire::kLaneDoorbellBytes;
    // Not well formed: a memory file shorter than the lane says, or a size
    // of neither kind.
    lane.bulk = wire::SharedMemory::Create(wellFormed ? add.bulkBytes : 4096);
    if (!wellFormed && !withDoorbell)
        add.bulkBytes = 4096;
    if (wellFormed && withDoorbell)
        lane.doorbell = std::make_unique<wire::LaneDoorbell>(lane.bulk);
    const timeval limit{kCallLimit.count(), 0};
    ::setsockopt(lane.socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const int fds[2] = {theirs.Get(), lane.bulk.Descriptor()};
    if (!lane.bulk.Valid() || !wire::SendPacket(c.primary.Get(), wire::Encode(0, add), fds))
        return;
    c.lanes.push_back(std::move(lane));
}

// One call and its reply; false when the lane is gone (the host may close it).
bool CallOn(Lane& lane, const wire::Call& call, std::span<const std::uint8_t> in) {
    if (!lane.socket.Valid())
        return false;
    std::copy_n(in.begin(), std::min(in.size(), lane.bulk.size()), lane.bulk.data());
    const std::uint32_t sequence = ++lane.sequence;
    std::vector<std::uint8_t> packet;
    wire::Message m;
    ssize_t got = 0;
    std::vector<wire::Fd> files;
    if (lane.doorbell) {
        const auto start = std::chrono::steady_clock::now();
        lane.doorbell->PostCall(wire::Encode(sequence, call), sequence);
        if (lane.doorbell->WaitReply(sequence, lane.socket.Get(), packet, kCallLimit))
            got = static_cast<ssize_t>(packet.size());
        else if (std::chrono::steady_clock::now() - start >= kCallLimit)
            std::abort(); // a call the host never answered
    } else {
        if (!wire::SendPacket(lane.socket.Get(), wire::Encode(sequence, call)))
            return false;
        got = wire::ReceivePacket(lane.socket.Get(), packet, &files, nullptr);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            std::abort(); // a call the host never answered
    }
    if (got <= 0 || wire::Decode(packet, m) != wire::DecodeError::None ||
        m.header.type != wire::MessageType::Reply || m.header.sequence != sequence) {
        lane.socket.Reset();
        return false;
    }
    // Output the host reports stays within the lane.
    if (m.reply.outBytes > wire::kLaneBulkBytes)
        std::abort();
    if ((m.reply.flags & wire::kReplyFilesFollow) != 0) {
        // A doorbell lane's files wait on its socket, sent ahead of the reply.
        std::vector<std::uint8_t> ahead;
        if (lane.doorbell && wire::ReceivePacket(lane.socket.Get(), ahead, &files, nullptr) <= 0) {
            lane.socket.Reset();
            return false;
        }
        // What the host hands over is always a ring this side can map.
        if (files.size() != 2 ||
            !devmgr::SharedRingReader::Map(files[0].Release(), files[1].Release()))
            std::abort();
    }
    return true;
}

wire::Call MakeCall(Input& input) {
    wire::Call call;
    const std::uint8_t op = input.U8();
    // One past the last operation: one the host does not know.
    call.operation = static_cast<wire::Operation>(1 + op % 12);
    call.a = (op & 0x80) != 0 ? input.U32() : 1;
    const std::uint8_t file = input.U8();
    call.b = file < 0xF0 ? file % 5 : (file == 0xF0 ? driver::kDeviceContext : input.U32());
    const std::uint8_t pick = input.U8();
    call.c = pick == 0xFF ? input.U32() : kCodes[pick % std::size(kCodes)];
    call.d = input.U16() % 1200;
    call.e = input.U16();
    call.f = input.U8() & 7;
    call.g = input.U32();
    if (call.operation == wire::Operation::Init)
        call.b = input.U8() % 3 == 0 ? 0 : wire::kInitHoldsEvent;
    if (call.operation == wire::Operation::Load)
        call.tail =
            input.U8() % 4 == 0 ? std::string("QLT") : std::string("libquilldrv.so") + '\0' + "QLT";
    return call;
}

} // namespace

// The host ends a session on its own threads, some time after the client hung
// up: a leak check between two inputs would catch a session half way through
// its end. AddressSanitizer and UndefinedBehaviorSanitizer stay on. The
// sanitizer runtime looks the hook up by this name.
extern "C" int __lsan_is_turned_off() { // NOLINT(readability-identifier-naming)
    return 1;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillet-fuzz-host-XXXXXX").string();
    gRoot = ::mkdtemp(pattern.data());
    for (const char* name : {"XDG_STATE_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) {
        const auto dir = gRoot / name;
        std::filesystem::create_directories(dir);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        ::setenv(name, dir.c_str(), 1);
    }
    devmgr::SetDriverHost(&devmgr::InProcessDriverHost());
    // The driver stays mapped while the host loads and unloads it: its
    // coverage counters must outlive every unload.
    const auto driverLibrary = devmgr::ResolveDriverLibrary(u"quilldrv.dll");
    if (!driverLibrary || ::dlopen(driverLibrary->c_str(), RTLD_NOW | RTLD_NODELETE) == nullptr)
        std::abort();
    NdisStartOptions options;
    options.liveAdapters = false;
    options.sampleAdapter = false;
    options.environmentReplays = false;
    if (!NdisStart(options) || !AddTestAdapter(kAdapter, "Fuzzing test adapter"))
        std::abort();
    gSocket = (gRoot / "host.sock").string();
    std::string error;
    static wire::Fd listener = devhost::ListenOn(gSocket, ::geteuid(), ::getegid(), error);
    if (!listener.Valid())
        std::abort();
    gServer = new devhost::HostServer({::getegid(), "fuzz", false});
    std::thread([] { gServer->Serve(listener.Get()); }).detach();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(gRoot, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    std::array<Client, 3> clients;
    for (int step = 0; step < 48 && !input.empty(); ++step) {
        const std::uint8_t op = input.U8();
        Client& c = clients[(op >> 4) % clients.size()];
        switch (op % 8) {
        case 0:
            c = Client{};
            c.primary = Dial();
            if (c.primary.Valid() && (op & 0x80) == 0 && !Hello(c))
                c = Client{};
            break;
        case 1:
            AddLane(c, (op & 0x80) == 0, (op & 0x40) != 0);
            break;
        case 2:
        case 3:
        case 4: {
            if (c.lanes.empty())
                break;
            Lane& lane = c.lanes[input.U8() % c.lanes.size()];
            wire::Call call = MakeCall(input);
            std::vector<std::uint8_t> in(input.U8() % 48);
            for (auto& b : in)
                b = input.U8();
            if (call.operation == wire::Operation::IoControl &&
                call.c == driver::CTL_READ_RECORDS) {
                wire::Call never = call;
                never.c = driver::CTL_SET_READ_TIMEOUT;
                never.d = 4;
                never.f = wire::kCallHasInput;
                std::uint8_t word[4];
                StoreLe32(word, driver::kReadNeverWaits);
                if (!CallOn(lane, never, word))
                    break;
            }
            if (call.operation == wire::Operation::IoControl &&
                call.c == driver::CTL_OPEN_ADAPTER && (op & 0x80) == 0) {
                // The test adapter's name, so that bindings really open.
                in = {'F', 0, 'U', 0, 'Z', 0, 'Z', 0, '0', 0, 0, 0};
                call.d = static_cast<std::uint32_t>(in.size());
                call.f |= wire::kCallHasInput;
            }
            (void)CallOn(lane, call, in);
            break;
        }
        case 5: {
            // Raw bytes on the primary connection or a lane.
            std::vector<std::uint8_t> junk(input.U8() % 64);
            for (auto& b : junk)
                b = input.U8();
            if ((op & 0xC0) == 0xC0 && !c.lanes.empty() && c.lanes[0].doorbell) {
                // Junk rung as a call on a doorbell: the host ends that lane.
                c.lanes[0].doorbell->PostCall(junk, ++c.lanes[0].sequence);
                break;
            }
            const int fd =
                (op & 0x80) != 0 && !c.lanes.empty() ? c.lanes[0].socket.Get() : c.primary.Get();
            if (fd >= 0)
                (void)::send(fd, junk.data(), junk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if ((op & 0x80) != 0 && !c.lanes.empty())
                c.lanes[0].socket.Reset();
            break;
        }
        case 6:
            c = Client{};
            break;
        case 7: {
            std::array<std::uint8_t, 14> header{};
            std::vector<std::uint8_t> lookahead(input.U8() % 200);
            (void)IndicateTestReceive(kAdapter, header.data(), header.size(), lookahead.data(),
                                      static_cast<std::uint32_t>(lookahead.size()),
                                      static_cast<std::uint32_t>(lookahead.size()));
            break;
        }
        }
    }
    for (Client& c : clients)
        c = Client{};

    // Still serving: a new client loads the driver. Ended sessions leave the
    // per-user count a moment later, so a refusal for room is tried again.
    for (int attempt = 0;; ++attempt) {
        Client check;
        check.primary = Dial();
        if (check.primary.Valid() && Hello(check)) {
            AddLane(check, true, true);
            wire::Call load;
            load.operation = wire::Operation::Load;
            load.tail = std::string("libquilldrv.so") + '\0' + "QLT";
            if (check.lanes.empty() || !CallOn(check.lanes[0], load, {}))
                std::abort();
            break;
        }
        if (attempt == 200)
            std::abort();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}
