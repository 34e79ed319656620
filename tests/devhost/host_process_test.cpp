// quillet-devhost as a program, with clients in this process (through the
// capture library) and quillet-cli beside it: capture through the host, the
// machine-wide binding, a client that dies holding it, messages that break
// the protocol, and the socket paths the host refuses.

#include "abi/capture_record.h"
#include "abi/control_codes.h"
#include "base/bytes.h"
#include "hostwire/host_protocol.h"
#include "hostwire/host_socket.h"
#include "platform/devmgr/device_manager.h"
#include "platform/devmgr/power_events.h"
#include "platform/devmgr/remote_host.h"
#include "platform/kernel/event.h"
#include "platform/kernel/window_messages.h"
#include "quillutl/driver_activation.h"
#include "quillutl/quillutl.h"
#include "tests/devhost/host_support.h"
#include "tests/devhost/probe_client.h"
#include "tests/support/private_folders.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace quillet {
namespace {

using testing::Child;
using testing::RunToEnd;
namespace wire = devmgr::wire;

const std::string kSample = std::string(QUILLET_SOURCE_DIR) + "/data/sample.cap";

std::string OwnGroupName() {
    const group* g = ::getgrgid(::getegid());
    return g != nullptr ? g->gr_name : std::to_string(::getegid());
}

// The host serves as this test's own user (started as root it would become
// a user of its own otherwise).
std::string OwnUser() {
    return std::to_string(::geteuid());
}

std::string OwnProgramName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// A host of this test's own: its socket and state under the test's folder,
// the sample as its only adapter.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        socket_ = (folders_.Root() / "sock" / "devhost.sock").string();
        std::filesystem::create_directories(folders_.Root() / "sock");
    }

    std::vector<std::string> HostEnv() const {
        return {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "QUILLET_NDIS_LIVE=0",
                "QUILLET_SAMPLE_CAPTURE=" + kSample};
    }

    // The host ends with the test; a clean end and a log without sanitizer
    // reports are part of every test.
    void TearDown() override {
        for (auto& host : hosts_) {
            host->Signal(SIGTERM);
            EXPECT_EQ(host->Wait(), 0) << host->Err();
            EXPECT_EQ(host->Err().find("Sanitizer"), std::string::npos) << host->Err();
        }
    }

    Child* StartHost(const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"--socket",     socket_,  "--group",
                                         OwnGroupName(), "--user", OwnUser()};
        args.insert(args.end(), more.begin(), more.end());
        hosts_.push_back(std::make_unique<Child>(QUILLET_DEVHOST_PATH, args, HostEnv()));
        EXPECT_TRUE(hosts_.back()->WaitFor("serving ")) << hosts_.back()->Err();
        return hosts_.back().get();
    }

    // quillet-cli with folders of its own and this test's host.
    std::vector<std::string> CliEnv(const std::string& name) const {
        const auto root = folders_.Root() / name;
        std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                        "QUILLET_DEVHOST=" + socket_};
        for (const char* sub : {"config", "state", "runtime"}) {
            std::filesystem::create_directories(root / sub);
            std::filesystem::permissions(root / sub, std::filesystem::perms::owner_all);
        }
        env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
        env.push_back("XDG_STATE_HOME=" + (root / "state").string());
        env.push_back("XDG_RUNTIME_DIR=" + (root / "runtime").string());
        return env;
    }

    // The capture library of this process, its driver in the host.
    std::unique_ptr<quillutl::CaptureLibrary> LoadThroughHost() {
        devmgr::SetDriverHost(&devmgr::RemoteDriverHost(socket_, false));
        appEvent_ = Event::Create(false, false, driver::kApplicationEventName);
        RegisterDriver();
        auto library = quillutl::MakeLibrary();
        EXPECT_TRUE(library->PacketLoadDriver()) << library->PacketGetLastError();
        return library;
    }

    static std::uint64_t ReadSomeRecords(quillutl::CaptureLibrary& library,
                                         quillutl::AdapterHandle adapter) {
        std::vector<std::uint8_t> buffer(quillutl::kReceiveBufferBytes);
        std::uint64_t records = 0;
        for (int round = 0; round < 50 && records < 10; ++round) {
            quillutl::PacketReceiveRequest request{buffer.data(), quillutl::kReceiveBufferBytes, 0,
                                                   0};
            if (!library.PacketReceivePacket(adapter, &request, true))
                return records;
            std::uint32_t at = 0;
            while (at + kCaptureRecordHeaderSize <= request.bytesReceived) {
                const std::uint32_t captured = LoadLe32(buffer.data() + at + 8);
                EXPECT_EQ(LoadLe16(buffer.data() + at + 16), kCaptureRecordHeaderSize);
                EXPECT_LE(at + kCaptureRecordHeaderSize + captured, request.bytesReceived);
                at += CaptureRecordStride(captured);
                ++records;
            }
        }
        return records;
    }

    static quillutl::AdapterHandle OpenForCapture(quillutl::CaptureLibrary& library) {
        quillutl::AdapterHandle adapter = library.PacketOpenAdapter(u"SAMPLE1");
        if (adapter == nullptr)
            return nullptr;
        library.PacketSetBuff(adapter, quillutl::kCaptureDriverBufferBytes);
        library.PacketSetReadTimeout(adapter, quillutl::kCaptureReadTimeoutMs);
        EXPECT_TRUE(library.PacketSetHwFilter(adapter, quillutl::kHwFilterAllLocal));
        return adapter;
    }

    testing::PrivateFolders folders_;
    std::string socket_;
    EventHandle appEvent_;
    std::vector<std::unique_ptr<Child>> hosts_;
};

TEST_F(HostTest, AClientCapturesThroughTheHost) {
    auto host = StartHost();
    struct stat info {};
    ASSERT_EQ(::stat(socket_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0660u);
    EXPECT_EQ(info.st_gid, ::getegid());

    auto library = LoadThroughHost();
    std::vector<char16_t> names(quillutl::kAdapterNamesCharacters, 0);
    std::uint32_t size = quillutl::kAdapterNamesCharacters;
    ASSERT_TRUE(library->PacketGetAdapterNames(names.data(), &size));
    EXPECT_EQ(std::u16string(names.data()), u"Sample capture (replay)|SAMPLE1");

    quillutl::AdapterHandle adapter = OpenForCapture(*library);
    ASSERT_NE(adapter, nullptr);
    EXPECT_GE(ReadSomeRecords(*library, adapter), 10u);
    quillutl::PacketStats stats;
    EXPECT_TRUE(library->PacketGetStats(adapter, &stats));
    EXPECT_GT(library->PacketGetMaxFrameLength(adapter), 14u);
    // A filter program and an object request cross as well.
    char message[quillutl::kFilterMessageBytes] = {};
    std::uint32_t word = quillutl::kFilterErrorPreset;
    EXPECT_TRUE(library->PacketSetBpfText(adapter, u"SAMPLE1", "arp", 68, quillutl::kBpfModeInstall,
                                          message, &word));
    library->PacketCloseAdapter(adapter);
    library->PacketUnloadDriver();
    EXPECT_TRUE(host->WaitFor("capture driver stopped")) << host->Err();
}

TEST_F(HostTest, TheBindingIsTheMachinesAndASecondClientIsToldWhoHoldsIt) {
    StartHost();
    auto library = LoadThroughHost();
    quillutl::AdapterHandle adapter = OpenForCapture(*library);
    ASSERT_NE(adapter, nullptr);

    const auto refused = RunToEnd(QUILLET_CLI_PATH, {"-i", "SAMPLE1", "-c", "1"}, CliEnv("second"));
    EXPECT_EQ(refused.status, 1);
    const std::string holder =
        "in use by process " + std::to_string(::getpid()) + " (" + OwnProgramName() + ")";
    EXPECT_NE(refused.err.find(holder), std::string::npos) << refused.err;
    // With a filter quillet-cli tries the adapter first: the same answer.
    const auto filtered =
        RunToEnd(QUILLET_CLI_PATH, {"-i", "SAMPLE1", "udp", "-c", "1"}, CliEnv("third"));
    EXPECT_EQ(filtered.status, 1);
    EXPECT_NE(filtered.err.find(holder), std::string::npos) << filtered.err;
    // Listing adapters meanwhile works.
    const auto listed = RunToEnd(QUILLET_CLI_PATH, {"--list-adapters"}, CliEnv("list"));
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "Sample capture (replay)|SAMPLE1\n");

    // The holder still reads, and once it lets go the next client captures.
    EXPECT_GE(ReadSomeRecords(*library, adapter), 10u);
    library->PacketCloseAdapter(adapter);
    const auto next = RunToEnd(QUILLET_CLI_PATH, {"-i", "SAMPLE1", "-c", "3"}, CliEnv("next"));
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(std::count(next.out.begin(), next.out.end(), '\n'), 3) << next.out;
    library->PacketUnloadDriver();
}

TEST_F(HostTest, AClientKilledHoldingTheBindingLetsTheNextCaptureWithinASecond) {
    auto host = StartHost();
    Child first(QUILLET_CLI_PATH, {"-i", "SAMPLE1"}, CliEnv("first"));
    ASSERT_TRUE(first.WaitFor("\n")) << first.Err();
    auto library = LoadThroughHost();
    ASSERT_EQ(library->PacketOpenAdapter(u"SAMPLE1"), nullptr);

    first.Signal(SIGKILL);
    EXPECT_EQ(first.Wait(), -1);
    const auto killed = std::chrono::steady_clock::now();
    quillutl::AdapterHandle adapter = nullptr;
    while (adapter == nullptr &&
           std::chrono::steady_clock::now() - killed < std::chrono::seconds(1))
        adapter = OpenForCapture(*library);
    ASSERT_NE(adapter, nullptr) << "the binding was not freed within a second\n" << host->Err();
    EXPECT_GE(ReadSomeRecords(*library, adapter), 10u);
    library->PacketCloseAdapter(adapter);
    library->PacketUnloadDriver();
    EXPECT_NE(host->Err().find("closed the binding process " + std::to_string(first.Pid())),
              std::string::npos)
        << host->Err();
}

TEST_F(HostTest, TheResumeNoticeReachesTheClientsWindow) {
    auto host = StartHost();
    auto library = LoadThroughHost();
    quillutl::AdapterHandle adapter = OpenForCapture(*library);
    ASSERT_NE(adapter, nullptr);
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<WindowMessage> messages;
    auto window = std::make_unique<MessageWindow>([&] {
        std::lock_guard lock(mutex);
        arrived.notify_all();
    });
    const WindowHandle view = window->Handle();
    ASSERT_TRUE(library->PacketEnablePowerUp(adapter, &view));
    // The system's suspend and resume as this client's device manager hears them.
    devmgr::NotifySuspend();
    devmgr::NotifyResume();
    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10), [&] {
        for (const WindowMessage& m : window->TakeMessages())
            messages.push_back(m);
        return !messages.empty();
    })) << host->Err();
    EXPECT_EQ(messages.front().message, driver::kResumeNoticeMessage);
    lock.unlock();
    library->PacketCloseAdapter(adapter);
    library->PacketUnloadDriver();
}

// A raw connection to the host.
wire::Fd Connect(const std::string& path) {
    wire::Fd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {};
    return fd;
}

std::optional<wire::Message> Receive(int fd) {
    std::vector<std::uint8_t> packet;
    if (wire::ReceivePacket(fd, packet, nullptr, nullptr) <= 0)
        return std::nullopt;
    wire::Message m;
    if (wire::Decode(packet, m) != wire::DecodeError::None)
        return std::nullopt;
    return m;
}

TEST_F(HostTest, TheHostSurvivesMessagesThatBreakTheProtocol) {
    auto host = StartHost();
    const std::uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    {
        // Not a hello.
        auto fd = Connect(socket_);
        ASSERT_TRUE(fd.Valid());
        ASSERT_TRUE(wire::SendPacket(fd.Get(), garbage));
        EXPECT_FALSE(Receive(fd.Get()));
    }
    {
        // A lane without its descriptors, then one whose memory could shrink.
        auto fd = Connect(socket_);
        ASSERT_TRUE(wire::SendPacket(fd.Get(), wire::Encode(0, wire::Hello{})));
        auto hello = Receive(fd.Get());
        ASSERT_TRUE(hello);
        EXPECT_EQ(hello->helloReply.status, 0u);
        ASSERT_TRUE(wire::SendPacket(fd.Get(), wire::Encode(0, wire::AddLane{})));
        EXPECT_FALSE(Receive(fd.Get()));
    }
    {
        auto fd = Connect(socket_);
        ASSERT_TRUE(wire::SendPacket(fd.Get(), wire::Encode(0, wire::Hello{})));
        ASSERT_TRUE(Receive(fd.Get()));
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        wire::Fd mine(pair[0]);
        wire::Fd theirs(pair[1]);
        wire::Fd unsealed(::memfd_create("test", MFD_CLOEXEC));
        ASSERT_EQ(::ftruncate(unsealed.Get(), wire::kLaneBulkBytes), 0);
        const int fds[2] = {theirs.Get(), unsealed.Get()};
        ASSERT_TRUE(wire::SendPacket(fd.Get(), wire::Encode(0, wire::AddLane{}), fds));
        theirs.Reset();
        EXPECT_FALSE(Receive(fd.Get()));
    }
    {
        // A proper lane, then calls the host must answer without the driver.
        auto fd = Connect(socket_);
        ASSERT_TRUE(wire::SendPacket(fd.Get(), wire::Encode(0, wire::Hello{})));
        ASSERT_TRUE(Receive(fd.Get()));
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        wire::Fd lane(pair[0]);
        wire::Fd theirs(pair[1]);
        auto bulk = wire::SharedMemory::Create(wire::kLaneBulkBytes);
        const int fds[2] = {theirs.Get(), bulk.Descriptor()};
        ASSERT_TRUE(wire::SendPacket(fd.Get(), wire::Encode(0, wire::AddLane{}), fds));
        theirs.Reset();
        const auto call = [&](wire::Call c) {
            EXPECT_TRUE(wire::SendPacket(lane.Get(), wire::Encode(3, c)));
            return Receive(lane.Get());
        };
        wire::Call load;
        load.operation = wire::Operation::Load;
        load.tail = std::string("/tmp/evil.so\0QLT", 16);
        auto r = call(load);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->reply.result, 0u) << "a library the host does not know";
        load.tail = std::string("libquilldrv.so\0QLT", 18);
        r = call(load);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->reply.result, 1u);
        wire::Call init;
        init.operation = wire::Operation::Init;
        init.a = 1;
        r = call(init);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->reply.result, 0u) << "a client that does not hold the application's event";
        init.b = wire::kInitHoldsEvent;
        r = call(init);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->reply.result, driver::kDeviceContext);
        wire::Call open;
        open.operation = wire::Operation::Open;
        open.a = 1;
        open.b = driver::kDeviceContext;
        r = call(open);
        ASSERT_TRUE(r);
        const std::uint32_t file = r->reply.result;
        ASSERT_NE(file, 0u);
        for (auto [code, in, out] :
             {std::tuple{driver::CTL_SET_FILTER, 0xFFFFFFFFu, 0u},
              std::tuple{driver::CTL_READ_RECORDS, 0u, 0xFFFFFFFFu},
              std::tuple{driver::CTL_SET_OID, 8000u, 8000u}, std::tuple{7418u, 0u, 0u}}) {
            wire::Call io;
            io.operation = wire::Operation::IoControl;
            io.a = 1;
            io.b = file;
            io.c = code;
            io.d = in;
            io.e = out;
            io.f = wire::kCallHasInput | wire::kCallHasOutput | wire::kCallWantsCount;
            io.g = 77;
            r = call(io);
            ASSERT_TRUE(r) << code;
            EXPECT_EQ(r->reply.result, 0u) << code;
            EXPECT_EQ(r->reply.count, 0u) << code;
        }
        wire::Call unknownFile;
        unknownFile.operation = wire::Operation::IoControl;
        unknownFile.a = 1;
        unknownFile.b = 12345;
        unknownFile.c = driver::CTL_GET_ADAPTER_NAMES;
        r = call(unknownFile);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->reply.result, 0u);
        // A reply-less garbage packet ends the lane, not the host.
        ASSERT_TRUE(wire::SendPacket(lane.Get(), garbage));
        EXPECT_FALSE(Receive(lane.Get()));
    }
    {
        // A client that asks for more lanes than the host gives one client
        // loses the extra ones, not its session.
        auto fd = Connect(socket_);
        ASSERT_TRUE(wire::SendPacket(fd.Get(), wire::Encode(0, wire::Hello{})));
        ASSERT_TRUE(Receive(fd.Get()));
        std::vector<wire::Fd> lanes;
        std::vector<wire::SharedMemory> memory;
        for (int i = 0; i < 17; ++i) {
            int pair[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
            lanes.emplace_back(pair[0]);
            wire::Fd theirs(pair[1]);
            memory.push_back(wire::SharedMemory::Create(wire::kLaneBulkBytes));
            const int fds[2] = {theirs.Get(), memory.back().Descriptor()};
            ASSERT_TRUE(wire::SendPacket(fd.Get(), wire::Encode(0, wire::AddLane{}), fds));
        }
        wire::Call load;
        load.operation = wire::Operation::Load;
        load.tail = std::string("libquilldrv.so\0QLT", 18);
        (void)wire::SendPacket(lanes.back().Get(), wire::Encode(1, load));
        EXPECT_FALSE(Receive(lanes.back().Get()));
        ASSERT_TRUE(wire::SendPacket(lanes.front().Get(), wire::Encode(2, load)));
        const auto answered = Receive(lanes.front().Get());
        ASSERT_TRUE(answered);
        EXPECT_EQ(answered->reply.result, 1u);
    }
    // Still serving.
    const auto listed = RunToEnd(QUILLET_CLI_PATH, {"--list-adapters"}, CliEnv("after"));
    EXPECT_EQ(listed.status, 0) << listed.err << host->Err();
    EXPECT_EQ(listed.out, "Sample capture (replay)|SAMPLE1\n");
}

// The notify window of a file is one: each new id replaces the last, so the
// host keeps no stand-in per id, and the resume notice goes to the last alone.
TEST_F(HostTest, ANewNotifyWindowReplacesTheLastOne) {
    auto host = StartHost();
    testing::ProbeClient client;
    ASSERT_TRUE(client.Connect(socket_));
    const std::uint32_t drv = client.Load();
    ASSERT_EQ(client.Init(drv), driver::kDeviceContext);
    const std::uint32_t file = client.Open(drv);
    ASSERT_EQ(client.OpenAdapter(drv, file, "SAMPLE1")->result, 1u);
    const auto resident = [&] {
        std::ifstream status("/proc/" + std::to_string(host->Pid()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::atol(line.c_str() + 6);
        return 0L;
    };
    constexpr std::uint32_t kWindows = 50000;
    const long before = resident();
    std::vector<std::uint8_t> word(4);
    for (std::uint32_t window = 1; window <= kWindows; ++window) {
        StoreLe32(word.data(), window);
        ASSERT_EQ(client.Control(drv, file, driver::CTL_SET_NOTIFY_WINDOW, word, 0)->result, 1u);
    }
    if (!testing::kFreedMemoryLingers) {
        EXPECT_LT(resident() - before, 4096) << "KiB more after the windows";
    }
    // Root speaks for the machine: a suspend and a resume.
    for (const auto operation : {wire::Operation::PowerDown, wire::Operation::PowerUp}) {
        wire::Call call;
        call.operation = operation;
        call.a = drv;
        call.b = driver::kDeviceContext;
        ASSERT_TRUE(client.Call(call));
    }
    pollfd fd{client.Primary(), POLLIN, 0};
    ASSERT_EQ(::poll(&fd, 1, 10000), 1) << host->Err();
    const auto notice = Receive(client.Primary());
    ASSERT_TRUE(notice);
    ASSERT_EQ(notice->header.type, wire::MessageType::Notice);
    EXPECT_EQ(notice->notice.window, kWindows);
    EXPECT_EQ(notice->notice.message, driver::kResumeNoticeMessage);
}

// A stopped host takes connections into its backlog and never answers: the
// client gives up after its answer timeout and says why.
TEST_F(HostTest, AClientOfAStoppedHostGivesUpAndSaysSo) {
    auto host = StartHost();
    host->Signal(SIGSTOP);
    const auto start = std::chrono::steady_clock::now();
    const auto listed = RunToEnd(QUILLET_CLI_PATH, {"--list-adapters"}, CliEnv("stopped"));
    const auto waited = std::chrono::steady_clock::now() - start;
    host->Signal(SIGCONT);
    EXPECT_EQ(listed.status, 1);
    EXPECT_NE(listed.err.find("the driver host at " + socket_ + " does not answer"),
              std::string::npos)
        << listed.err;
    // Not a measure of speed: a client that waited for ever would never get here.
    EXPECT_LT(waited, std::chrono::seconds(30));
}

// Sending frames is the host's to allow: without --allow-send even the
// binding's holder is refused, with it the driver gets the frame.
TEST_F(HostTest, SendingFramesNeedsTheHostsLeave) {
    struct Case {
        std::vector<std::string> options;
        bool refused;
    };
    for (const Case& c : {Case{{}, true}, Case{{"--allow-send"}, false}}) {
        SCOPED_TRACE(c.options.empty() ? "by default" : c.options.front());
        auto host = StartHost(c.options);
        testing::ProbeClient client;
        ASSERT_TRUE(client.Connect(socket_));
        const std::uint32_t drv = client.Load();
        ASSERT_EQ(client.Init(drv), driver::kDeviceContext);
        const std::uint32_t file = client.Open(drv);
        ASSERT_EQ(client.OpenAdapter(drv, file, "SAMPLE1")->result, 1u);
        const std::vector<std::uint8_t> frame(60, 0xAB);
        const auto sent = client.Control(drv, file, driver::CTL_SEND_FRAME, frame, 0);
        ASSERT_TRUE(sent);
        const bool refused = sent->text.find("--allow-send") != std::string::npos;
        EXPECT_EQ(refused, c.refused) << sent->text;
        if (c.refused) {
            EXPECT_EQ(sent->result, 0u);
            EXPECT_EQ(sent->lastError, 5u);
        }
        client = testing::ProbeClient{};
        host->Signal(SIGTERM);
        EXPECT_EQ(host->Wait(), 0) << host->Err();
        hosts_.clear();
    }
}

// A start that fails after the socket is bound leaves nothing behind.
TEST_F(HostTest, AHostThatCannotStartRemovesItsSocket) {
    const auto notAFolder = folders_.Root() / "state-file";
    std::ofstream(notAFolder) << "not a folder";
    const auto ran = RunToEnd(QUILLET_DEVHOST_PATH,
                              {"--socket", socket_, "--group", OwnGroupName(), "--user", OwnUser(),
                               "--state", notAFolder.string()},
                              HostEnv());
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("not a private folder"), std::string::npos) << ran.err;
    EXPECT_FALSE(std::filesystem::exists(socket_));
}

TEST_F(HostTest, TheHostRefusesSocketPathsItDoesNotOwn) {
    // Something else at the path.
    std::ofstream(socket_) << "not a socket";
    auto ran =
        RunToEnd(QUILLET_DEVHOST_PATH,
                 {"--socket", socket_, "--group", OwnGroupName(), "--user", OwnUser()}, HostEnv());
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("refusing"), std::string::npos) << ran.err;
    std::filesystem::remove(socket_);

    // A folder others may write in.
    const auto open = folders_.Root() / "open";
    std::filesystem::create_directories(open);
    std::filesystem::permissions(open, std::filesystem::perms::all);
    ran = RunToEnd(
        QUILLET_DEVHOST_PATH,
        {"--socket", (open / "s.sock").string(), "--group", OwnGroupName(), "--user", OwnUser()},
        HostEnv());
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("others may write"), std::string::npos) << ran.err;

    // A socket another host serves.
    auto host = StartHost();
    ran =
        RunToEnd(QUILLET_DEVHOST_PATH,
                 {"--socket", socket_, "--group", OwnGroupName(), "--user", OwnUser()}, HostEnv());
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("another host"), std::string::npos) << ran.err;
    host->Signal(SIGTERM);
    EXPECT_EQ(host->Wait(), 0) << host->Err();
    EXPECT_FALSE(std::filesystem::exists(socket_));
}

TEST_F(HostTest, TheHostServesTheSocketSystemdPasses) {
    // A listening socket made as the socket unit would, handed over as
    // descriptor 3 with LISTEN_PID naming the host (the shell execs it).
    wire::Fd listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
    ASSERT_EQ(::listen(listener.Get(), 8), 0);
    auto env = HostEnv();
    env.push_back("LISTEN_FDS=1");
    hosts_.push_back(std::make_unique<Child>(
        "sh",
        std::vector<std::string>{
            "-c", "LISTEN_PID=$$ exec \"$0\" --group \"$1\" --state \"$2\" --user \"$3\"",
            QUILLET_DEVHOST_PATH, OwnGroupName(), (folders_.Root() / "state").string(), OwnUser()},
        env, listener.Get()));
    Child* host = hosts_.back().get();
    ASSERT_TRUE(host->WaitFor("serving the socket systemd passed")) << host->Err();
    listener.Reset();
    const auto listed = RunToEnd(QUILLET_CLI_PATH, {"--list-adapters"}, CliEnv("activated"));
    EXPECT_EQ(listed.status, 0) << listed.err << host->Err();
    EXPECT_EQ(listed.out, "Sample capture (replay)|SAMPLE1\n");
    // A socket passed by systemd is systemd's: the host leaves it in place.
    host->Signal(SIGTERM);
    EXPECT_EQ(host->Wait(), 0) << host->Err();
    EXPECT_TRUE(std::filesystem::exists(socket_));
}

TEST_F(HostTest, WithoutAHostTheDriverRunsInTheClient) {
    // The default socket is not looked at while QUILLET_DEVHOST is off.
    const auto listed = RunToEnd(QUILLET_CLI_PATH, {"--list-adapters"}, [&] {
        auto env = CliEnv("alone");
        env[1] = "QUILLET_DEVHOST=off";
        env.push_back("QUILLET_NDIS_LIVE=0");
        env.push_back("QUILLET_SAMPLE_CAPTURE=" + kSample);
        return env;
    }());
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "Sample capture (replay)|SAMPLE1\n");
    // A host named but not there is a failed activation that says so.
    const auto missing = RunToEnd(QUILLET_CLI_PATH, {"--list-adapters"}, CliEnv("missing"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot be reached"), std::string::npos) << missing.err;
}

} // namespace
} // namespace quillet
