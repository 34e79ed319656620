// The driver host as it is meant to run: as root beside a veth pair in a
// network namespace of its own, serving a group made for the test, with
// quillet-cli and Quillet as an unprivileged user without capabilities.
// Needs root (namespaces, groupadd, setpriv); skipped otherwise.

#include "abi/capture_record.h"
#include "abi/control_codes.h"
#include "base/bytes.h"
#include "platform/devmgr/device_manager.h"
#include "platform/devmgr/power_events.h"
#include "platform/devmgr/remote_host.h"
#include "platform/kernel/event.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/text.h"
#include "quillutl/driver_activation.h"
#include "quillutl/quillutl.h"
#include "tests/devhost/host_support.h"
#include "tests/support/private_folders.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <random>
#include <sched.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet {
namespace {

using testing::Child;
using testing::RunToEnd;
using testing::Shell;

constexpr uid_t kNobody = 65534;
const std::string kPath = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";

std::string FieldOf(const std::string& status, const std::string& field) {
    std::istringstream lines(status);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(field + ":", 0) == 0) {
            std::string value = line.substr(field.size() + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    return {};
}

// Whether uid 65534 can start `program`: a build tree in a folder that user
// cannot enter (a 0700 temporary folder, say) keeps the program's libraries
// out of its reach, and every test here would fail on that alone.
bool NobodyCanRun(const char* program) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 ||
            ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(126);
        ::execl(program, program, "--version", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

class LiveHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the live host test needs root";
        if (!NobodyCanRun(QUILLET_CLI_PATH))
            FAIL() << "uid " << kNobody << " cannot start " << QUILLET_CLI_PATH
                   << ": the build tree lies below a folder that user cannot enter; build where "
                      "others may enter every folder above it";
        std::random_device random;
        tag_ = std::to_string(::getpid() % 100000) + std::to_string(random() % 1000);
        group_ = "qdh" + tag_;
        nsHost_ = "qdh-a-" + tag_;
        nsPeer_ = "qdh-b-" + tag_;
        near_ = "qa" + tag_;
        far_ = "qb" + tag_;
        subnet_ =
            "10." + std::to_string(200 + random() % 50) + "." + std::to_string(random() % 250);
        std::string pattern = "/tmp/quillet-devhost-live-XXXXXX";
        root_ = ::mkdtemp(pattern.data());
        // Reachable by the unprivileged user, who owns its own folders below.
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all |
                                                std::filesystem::perms::group_exec |
                                                std::filesystem::perms::others_exec);
        // The host makes the socket's folder, for the user it serves as.
        socket_ = (root_ / "sock" / "devhost.sock").string();
        hostUid_ = 62000 + static_cast<uid_t>(random() % 3000);
        while (::getpwuid(hostUid_) != nullptr)
            ++hostUid_;

        ASSERT_TRUE(Shell("groupadd " + group_));
        madeGroup_ = true;
        const group* g = ::getgrnam(group_.c_str());
        ASSERT_NE(g, nullptr);
        gid_ = g->gr_gid;
        ASSERT_TRUE(Shell("ip netns add " + nsHost_));
        ASSERT_TRUE(Shell("ip netns add " + nsPeer_));
        madeNamespaces_ = true;
        ASSERT_TRUE(Shell("ip -n " + nsHost_ + " link add " + near_ + " type veth peer name " +
                          far_ + " netns " + nsPeer_));
        ASSERT_TRUE(Shell("ip -n " + nsHost_ + " addr add " + subnet_ + ".1/24 dev " + near_));
        ASSERT_TRUE(Shell("ip -n " + nsPeer_ + " addr add " + subnet_ + ".2/24 dev " + far_));
        ASSERT_TRUE(Shell("ip -n " + nsHost_ + " link set " + near_ + " up"));
        ASSERT_TRUE(Shell("ip -n " + nsPeer_ + " link set " + far_ + " up"));
    }

    void TearDown() override {
        StopTraffic();
        StopVictim();
        if (host_) {
            host_->Signal(SIGTERM);
            EXPECT_EQ(host_->Wait(), 0) << host_->Err();
            EXPECT_EQ(host_->Err().find("Sanitizer"), std::string::npos) << host_->Err();
            host_.reset();
        }
        if (madeNamespaces_) {
            Shell("ip netns del " + nsHost_);
            Shell("ip netns del " + nsPeer_);
        }
        if (madeGroup_)
            Shell("groupdel " + group_);
        std::error_code ec;
        if (!root_.empty())
            std::filesystem::remove_all(root_, ec);
    }

    void StartHost() {
        host_ = std::make_unique<Child>(
            "ip",
            std::vector<std::string>{"netns", "exec", nsHost_, QUILLET_DEVHOST_PATH, "--socket",
                                     socket_, "--group", group_, "--user",
                                     std::to_string(hostUid_)},
            std::vector<std::string>{kPath,
                                     "QUILLET_SAMPLE_CAPTURE=" + std::string(QUILLET_SOURCE_DIR) +
                                         "/data/sample.cap"});
        ASSERT_TRUE(host_->WaitFor("serving ")) << host_->Err();
    }

    // `count` UDP datagrams of `payload` to `port` on the near end, `pauseMs`
    // apart, from a child in the peer's namespace; its pid.
    pid_t SendFromPeer(int count, int pauseMs, const std::string& payload, std::uint16_t port) {
        const std::string ns = "/run/netns/" + nsPeer_;
        const std::string to = subnet_ + ".1";
        const pid_t sender = ::fork();
        if (sender == 0) {
            const int fd = ::open(ns.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0)
                ::_exit(1);
            const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            ::inet_pton(AF_INET, to.c_str(), &address.sin_addr);
            const timespec pause{0, pauseMs * 1000L * 1000L};
            for (int i = 0; i < count; ++i) {
                (void)::sendto(s, payload.data(), payload.size(), 0,
                               reinterpret_cast<const sockaddr*>(&address), sizeof address);
                ::nanosleep(&pause, nullptr);
            }
            ::_exit(0);
        }
        return sender;
    }

    // Frames onto the veth pair for as long as a test needs them.
    void StartTraffic() { traffic_ = SendFromPeer(6000, 10, "quillet", 45678); }
    void StopTraffic() {
        if (traffic_ > 0) {
            ::kill(traffic_, SIGKILL);
            ::waitpid(traffic_, nullptr, 0);
            traffic_ = -1;
        }
    }

    // Folders of the unprivileged user's own.
    std::vector<std::string> UserEnv(const std::string& name, bool throughHost = true,
                                     uid_t uid = kNobody) {
        const auto home = root_ / name;
        std::vector<std::string> env = {kPath, "HOME=" + home.string(),
                                        throughHost ? "QUILLET_DEVHOST=" + socket_
                                                    : "QUILLET_DEVHOST=off"};
        for (const char* sub : {"", "config", "state", "runtime"}) {
            std::filesystem::create_directories(home / sub);
            EXPECT_EQ(::chown((home / sub).c_str(), uid, uid), 0);
            ::chmod((home / sub).c_str(), 0700);
        }
        env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
        env.push_back("XDG_STATE_HOME=" + (home / "state").string());
        env.push_back("XDG_RUNTIME_DIR=" + (home / "runtime").string());
        return env;
    }

    // setpriv as the unprivileged user, in the group or not, without capabilities.
    std::vector<std::string> AsUser(bool inGroup, const std::string& program,
                                    std::vector<std::string> args, uid_t uid = kNobody) const {
        std::vector<std::string> all = {"--reuid", std::to_string(uid), "--regid",
                                        std::to_string(uid)};
        if (inGroup) {
            all.push_back("--groups");
            all.push_back(std::to_string(gid_));
        } else {
            all.push_back("--clear-groups");
        }
        all.push_back("--inh-caps=-all");
        all.push_back(program);
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    // This process as a member's capture through the host, on the near end.
    void StartVictim() {
        devmgr::SetDriverHost(&devmgr::RemoteDriverHost(socket_, false));
        application_ = Event::Create(false, false, driver::kApplicationEventName);
        RegisterDriver();
        library_ = quillutl::MakeLibrary();
        ASSERT_TRUE(library_->PacketLoadDriver()) << library_->PacketGetLastError();
        adapter_ = library_->PacketOpenAdapter(FromUtf8(near_));
        ASSERT_NE(adapter_, nullptr) << GetLastErrorText() << host_->Err();
        library_->PacketSetBuff(adapter_, quillutl::kCaptureDriverBufferBytes);
        library_->PacketSetReadTimeout(adapter_, 100);
        ASSERT_TRUE(library_->PacketSetHwFilter(adapter_, quillutl::kHwFilterAllLocal));
    }
    void StopVictim() {
        if (adapter_ != nullptr)
            library_->PacketCloseAdapter(adapter_);
        adapter_ = nullptr;
        if (library_)
            library_->PacketUnloadDriver();
        library_.reset();
    }

    // `count` datagrams carrying this test's mark, 1 ms apart, from the peer's namespace.
    void SendDatagrams(int count) {
        const pid_t sender = SendFromPeer(count, 1, Mark(), 45679);
        int status = 0;
        ::waitpid(sender, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string Mark() const { return "quillet-victim-" + tag_; }

    // The marked datagrams the victim reads, until `expected` or 10 s without one.
    int VictimCounts(int expected) {
        std::vector<std::uint8_t> buffer(quillutl::kReceiveBufferBytes);
        const std::string mark = Mark();
        int seen = 0;
        auto quiet = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (seen < expected && std::chrono::steady_clock::now() < quiet) {
            quillutl::PacketReceiveRequest request{buffer.data(), quillutl::kReceiveBufferBytes, 0,
                                                   0};
            if (!library_->PacketReceivePacket(adapter_, &request, true))
                break;
            std::uint32_t at = 0;
            while (at + kCaptureRecordHeaderSize <= request.bytesReceived) {
                const std::uint32_t captured = LoadLe32(buffer.data() + at + 8);
                const std::uint16_t header = LoadLe16(buffer.data() + at + 16);
                const auto* frame = buffer.data() + at + header;
                const auto* end = frame + captured;
                // UDP over IPv4 only: the port-unreachable answers quote the datagram.
                constexpr std::uint32_t kProtocolAt = 14 + 9;
                if (at + header + captured <= request.bytesReceived && captured > kProtocolAt &&
                    frame[kProtocolAt] == 17 &&
                    std::search(frame, end, mark.begin(), mark.end()) != end) {
                    ++seen;
                    quiet = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                }
                at += CaptureRecordStride(captured);
            }
        }
        quillutl::PacketStats stats;
        if (library_->PacketGetStats(adapter_, &stats)) {
            EXPECT_EQ(stats.driverDropped + stats.kernelDropped, 0u);
        }
        return seen;
    }

    // The host's resident memory in KiB.
    long HostResidentKiB() const {
        std::ifstream statusFile("/proc/" + std::to_string(host_->Pid()) + "/status");
        const std::string status((std::istreambuf_iterator<char>(statusFile)),
                                 std::istreambuf_iterator<char>());
        return std::atol(FieldOf(status, "VmRSS").c_str());
    }

    std::string tag_, group_, nsHost_, nsPeer_, near_, far_, subnet_;
    std::filesystem::path root_;
    std::string socket_;
    gid_t gid_ = 0;
    uid_t hostUid_ = 0; // a user of no entry, the host's own for the test
    bool madeGroup_ = false;
    bool madeNamespaces_ = false;
    std::unique_ptr<Child> host_;
    pid_t traffic_ = -1;
    testing::PrivateFolders folders_;
    EventHandle application_;
    std::unique_ptr<quillutl::CaptureLibrary> library_;
    quillutl::AdapterHandle adapter_ = nullptr;
};

// The line of a probe's output that starts with `what`.
std::string LineOf(const std::string& out, const std::string& what) {
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(what + " ", 0) == 0)
            return line;
    return {};
}

constexpr int kDatagrams = 300;

TEST_F(LiveHostTest, AnUnprivilegedMemberCapturesLiveFramesThroughTheHost) {
    StartHost();
    // The host keeps only what capture needs.
    std::ifstream statusFile("/proc/" + std::to_string(host_->Pid()) + "/status");
    const std::string status((std::istreambuf_iterator<char>(statusFile)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(FieldOf(status, "CapEff"), "0000000000003000") << status;
    EXPECT_EQ(FieldOf(status, "CapPrm"), "0000000000003000");
    EXPECT_EQ(FieldOf(status, "CapInh"), "0000000000000000");
    EXPECT_EQ(FieldOf(status, "CapBnd"), "0000000000003000");
    EXPECT_EQ(FieldOf(status, "CapAmb"), "0000000000000000");
    EXPECT_EQ(FieldOf(status, "NoNewPrivs"), "1");
    const std::string uid = std::to_string(hostUid_);
    EXPECT_EQ(FieldOf(status, "Uid"), uid + "\t" + uid + "\t" + uid + "\t" + uid);
    EXPECT_EQ(FieldOf(status, "Gid"), uid + "\t" + uid + "\t" + uid + "\t" + uid);
    EXPECT_EQ(FieldOf(status, "Groups"), "");

    StartTraffic();
    const auto file = root_ / "capture" / "live.cap";
    auto env = UserEnv("capture");
    const auto ran = RunToEnd(
        "setpriv", AsUser(true, QUILLET_CLI_PATH, {"-i", near_, "-c", "5", "-w", file.string()}),
        env);
    ASSERT_EQ(ran.status, 0) << ran.err << host_->Err();
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto read = RunToEnd("tshark", {"-r", file.string(), "-T", "fields", "-e", "frame.len"},
                               {kPath, "HOME=" + (root_ / "capture").string()});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(std::count(read.out.begin(), read.out.end(), '\n'), 5) << read.out;
}

TEST_F(LiveHostTest, OutsidersCaptureWhatNeedsNoPrivilegesAndAreToldWhyLiveAdaptersFail) {
    StartHost();
    const std::string sample =
        "QUILLET_SAMPLE_CAPTURE=" + std::string(QUILLET_SOURCE_DIR) + "/data/sample.cap";
    // While the host runs, a user outside its group lists and captures the
    // sample in process; a live adapter fails with the host's refusal.
    auto env = UserEnv("outsider");
    env.push_back(sample);
    const auto listed =
        RunToEnd("setpriv", AsUser(false, QUILLET_CLI_PATH, {"--list-adapters"}), env);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("|SAMPLE1\n"), std::string::npos) << listed.out;
    const auto captured =
        RunToEnd("setpriv", AsUser(false, QUILLET_CLI_PATH, {"-i", "SAMPLE1", "-c", "3"}), env);
    EXPECT_EQ(captured.status, 0) << captured.err;
    EXPECT_EQ(std::count(captured.out.begin(), captured.out.end(), '\n'), 3) << captured.out;
    const auto refused =
        RunToEnd("setpriv", AsUser(false, QUILLET_CLI_PATH, {"-i", "lo", "-c", "1"}), env);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("permission denied: "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("not a member of group " + group_), std::string::npos)
        << refused.err;

    // In process without a host, an unprivileged user gets libpcap's reason for a live adapter.
    auto alone = UserEnv("alone", false);
    alone.push_back(sample);
    const auto live =
        RunToEnd("setpriv", AsUser(false, QUILLET_CLI_PATH, {"-i", "lo", "-c", "1"}), alone);
    EXPECT_EQ(live.status, 1);
    EXPECT_NE(live.err.find("permission"), std::string::npos) << live.err;
    EXPECT_NE(live.err.find("Operation not permitted"), std::string::npos) << live.err;
}

// Member B opens a file while nobody captures; A (this process) then captures
// through the host. Nothing B sends reaches A's binding, and A gets every frame.
TEST_F(LiveHostTest, AnotherMembersFileNeitherReadsNorChangesNorClosesTheCapture) {
    StartHost();
    Child probe("setpriv", AsUser(true, QUILLET_PROBE_PATH, {"steal", socket_}), UserEnv("thief"));
    ASSERT_TRUE(probe.WaitFor("opened ")) << probe.Out() << host_->Err();
    StartVictim();
    probe.Signal(SIGUSR1);
    EXPECT_EQ(probe.Wait(), 0) << probe.Out();
    const std::string holder = "in use by process " + std::to_string(::getpid()) + " (";
    for (const char* what : {"read", "map", "filter", "oid", "timeout", "buffer", "close"}) {
        const std::string line = LineOf(probe.Out(), what);
        EXPECT_NE(line.find(" result 0 error 1247 "), std::string::npos) << line;
        EXPECT_NE(line.find(holder), std::string::npos) << line;
    }
    EXPECT_NE(probe.Out().find("read bytes 0\n"), std::string::npos) << probe.Out();
    // The ring's files go to the holder alone, and never through a control code.
    EXPECT_NE(probe.Out().find("map files 0\n"), std::string::npos) << probe.Out();
    EXPECT_NE(LineOf(probe.Out(), "share").find(" result 0 error 87 "), std::string::npos)
        << probe.Out();
    EXPECT_NE(LineOf(probe.Out(), "second").find(" result 0 "), std::string::npos) << probe.Out();
    SendDatagrams(kDatagrams);
    EXPECT_EQ(VictimCounts(kDatagrams), kDatagrams) << host_->Err();
    // The holder reads its ring in its own process, mapped read-only.
    std::ifstream mapsFile("/proc/self/maps");
    const std::string maps((std::istreambuf_iterator<char>(mapsFile)),
                           std::istreambuf_iterator<char>());
    const auto ring = maps.find("/memfd:quillet-ring ");
    ASSERT_NE(ring, std::string::npos) << maps;
    const auto line = maps.rfind('\n', ring);
    EXPECT_EQ(maps.substr(line == std::string::npos ? 0 : line + 1).find("r--s "),
              maps.substr(line == std::string::npos ? 0 : line + 1).find(' ') + 1);
}

// A member's PowerDown and PowerUp are not the machine's: the capture never
// waits for a resume that did not happen.
TEST_F(LiveHostTest, AMembersPowerCallsLeaveAnotherCaptureAlone) {
    StartHost();
    StartVictim();
    const auto power =
        RunToEnd("setpriv", AsUser(true, QUILLET_PROBE_PATH, {"power", socket_}), UserEnv("power"));
    EXPECT_EQ(power.status, 0) << power.out;
    EXPECT_NE(power.out.find("power done"), std::string::npos) << power.out;
    SendDatagrams(kDatagrams);
    EXPECT_EQ(VictimCounts(kDatagrams), kDatagrams) << host_->Err();
}

// Notify windows belong to the binding's holder: a member that names window
// after window while another captures gets refusals, and the host no memory.
TEST_F(LiveHostTest, AMembersNotifyWindowsAreRefusedAndCostTheHostNothing) {
    StartHost();
    StartVictim();
    const long before = HostResidentKiB();
    const auto windows =
        RunToEnd("setpriv", AsUser(true, QUILLET_PROBE_PATH, {"windows", socket_, "20000"}),
                 UserEnv("windows"));
    EXPECT_EQ(windows.status, 0) << windows.out;
    EXPECT_NE(windows.out.find("windows refused 20000 of 20000"), std::string::npos) << windows.out;
    if (!testing::kFreedMemoryLingers) {
        EXPECT_LT(HostResidentKiB() - before, 4096) << "KiB more after the windows";
    }
    SendDatagrams(kDatagrams);
    EXPECT_EQ(VictimCounts(kDatagrams), kDatagrams) << host_->Err();
}

// A holder that never reads its connection: the resume notices the machine
// sends it fill its little buffer and are then dropped; its Deinit (the last,
// which stops the driver's notifier) and everybody else's calls go on.
TEST_F(LiveHostTest, AClientThatNeverReadsItsNoticesHoldsUpNobody) {
    StartHost();
    Child probe("setpriv", AsUser(true, QUILLET_PROBE_PATH, {"wedge", socket_, "SAMPLE1"}),
                UserEnv("wedge"));
    ASSERT_TRUE(probe.WaitFor("window ")) << probe.Out() << host_->Err();
    ASSERT_NE(LineOf(probe.Out(), "bind").find(" result 1 "), std::string::npos) << probe.Out();
    ASSERT_NE(LineOf(probe.Out(), "window").find(" result 1 "), std::string::npos) << probe.Out();
    // Root speaks for the machine: suspend and resume through the host until
    // a notice finds no room.
    devmgr::SetDriverHost(&devmgr::RemoteDriverHost(socket_, false));
    application_ = Event::Create(false, false, driver::kApplicationEventName);
    RegisterDriver();
    library_ = quillutl::MakeLibrary();
    ASSERT_TRUE(library_->PacketLoadDriver()) << library_->PacketGetLastError();
    bool dropped = false;
    for (int cycle = 0; cycle < 40 && !dropped; ++cycle) {
        devmgr::NotifySuspend();
        devmgr::NotifyResume();
        dropped = host_->WaitFor("was dropped", std::chrono::seconds(2));
    }
    ASSERT_TRUE(dropped) << host_->Err();
    StopVictim();
    probe.Signal(SIGUSR1);
    EXPECT_TRUE(probe.WaitFor("deinit ", std::chrono::seconds(10))) << host_->Err();
    EXPECT_NE(LineOf(probe.Out(), "deinit").find(" result 1 "), std::string::npos) << probe.Out();
    Child listing("setpriv", AsUser(true, QUILLET_CLI_PATH, {"--list-adapters"}), UserEnv("after"));
    EXPECT_TRUE(listing.WaitFor("|SAMPLE1", std::chrono::seconds(10))) << host_->Err();
    EXPECT_EQ(listing.Wait(), 0) << listing.Err();
}

// Connections that never say Hello take no slot of anybody else's: another
// member and root are served while they are held, and the host closes them.
TEST_F(LiveHostTest, ConnectionsThatNeverSayHelloShutNobodyOut) {
    StartHost();
    Child probe("setpriv", AsUser(true, QUILLET_PROBE_PATH, {"nohello", socket_, "64"}),
                UserEnv("silent"));
    ASSERT_TRUE(probe.WaitFor("connected 64")) << probe.Out() << host_->Err();
    constexpr uid_t kOtherMember = kNobody - 1;
    const auto member =
        RunToEnd("setpriv", AsUser(true, QUILLET_CLI_PATH, {"--list-adapters"}, kOtherMember),
                 UserEnv("member", true, kOtherMember));
    EXPECT_EQ(member.status, 0) << member.err << host_->Err();
    const auto root = RunToEnd(QUILLET_CLI_PATH, {"--list-adapters"}, UserEnv("root", true, 0));
    EXPECT_EQ(root.status, 0) << root.err << host_->Err();
    EXPECT_EQ(probe.Wait(), 0);
    EXPECT_NE(probe.Out().find("closed 64"), std::string::npos) << probe.Out();
}

// One user has at most 16 programs served at once; another user still gets in.
TEST_F(LiveHostTest, OneUserCannotTakeEverySession) {
    StartHost();
    Child probe("setpriv", AsUser(true, QUILLET_PROBE_PATH, {"sessions", socket_, "17"}),
                UserEnv("greedy"));
    ASSERT_TRUE(probe.WaitFor("served ")) << probe.Out() << host_->Err();
    EXPECT_NE(probe.Out().find("served 16 refused the driver host serves at most 16 programs "
                               "of one user at once"),
              std::string::npos)
        << probe.Out();
    constexpr uid_t kOtherMember = kNobody - 1;
    const auto member =
        RunToEnd("setpriv", AsUser(true, QUILLET_CLI_PATH, {"--list-adapters"}, kOtherMember),
                 UserEnv("member", true, kOtherMember));
    EXPECT_EQ(member.status, 0) << member.err << host_->Err();
    probe.Signal(SIGUSR1);
    EXPECT_EQ(probe.Wait(), 0);
}

TEST_F(LiveHostTest, AdaptersThatComeAndGoAreFollowed) {
    StartHost();
    const std::string late = "qc" + tag_;
    ASSERT_TRUE(Shell("ip -n " + nsHost_ + " link add " + late + " type veth peer name qe" + tag_));
    ASSERT_TRUE(Shell("ip -n " + nsHost_ + " link set " + late + " up"));
    ASSERT_TRUE(host_->WaitFor("adapter " + late + " appeared")) << host_->Err();
    const auto listed =
        RunToEnd("setpriv", AsUser(true, QUILLET_CLI_PATH, {"--list-adapters"}), UserEnv("list"));
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("|" + late + "\n"), std::string::npos) << listed.out;

    // A capture on it holds the binding until the interface goes. Broadcast pings
    // out of the far end show when it runs: holding the binding, it may still be
    // setting the adapter up.
    const std::string lateFar = "qe" + tag_;
    ASSERT_TRUE(Shell("ip -n " + nsHost_ + " addr add 10.77.0.1/24 dev " + lateFar));
    ASSERT_TRUE(Shell("ip -n " + nsHost_ + " link set " + lateFar + " up"));
    Child pings("ip",
                {"netns", "exec", nsHost_, "ping", "-b", "-q", "-i", "0.05", "-w", "60", "-I",
                 lateFar, "10.77.0.255"},
                {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
    Child capture("setpriv", AsUser(true, QUILLET_CLI_PATH, {"-i", late, "--rows=classic"}),
                  UserEnv("late"));
    ASSERT_TRUE(host_->WaitFor("process " + std::to_string(capture.Pid()) +
                               " (quillet-cli) holds the binding"))
        << capture.Err() << host_->Err();
    ASSERT_TRUE(capture.WaitFor("0\t")) << capture.Err() << host_->Err();
    const auto other = RunToEnd("setpriv", AsUser(true, QUILLET_CLI_PATH, {"-i", near_, "-c", "1"}),
                                UserEnv("other"));
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(
        other.err.find("in use by process " + std::to_string(capture.Pid()) + " (quillet-cli)"),
        std::string::npos)
        << other.err;
    ASSERT_TRUE(Shell("ip -n " + nsHost_ + " link del " + late));
    EXPECT_EQ(capture.Wait(), 1);
    EXPECT_NE(capture.Err().find("the adapter can no longer be read"), std::string::npos)
        << capture.Err();
}

TEST_F(LiveHostTest, AnAdapterMadeWhileTheDriverRunsIsListedAndOpened) {
    StartHost();
    // This process as a client keeps the driver running in the host.
    testing::PrivateFolders folders;
    devmgr::SetDriverHost(&devmgr::RemoteDriverHost(socket_, false));
    const EventHandle application = Event::Create(false, false, driver::kApplicationEventName);
    RegisterDriver();
    auto library = quillutl::MakeLibrary();
    ASSERT_TRUE(library->PacketLoadDriver()) << library->PacketGetLastError();
    const auto listed = [&] {
        std::vector<char16_t> names(quillutl::kAdapterNamesCharacters, 0);
        std::uint32_t size = quillutl::kAdapterNamesCharacters;
        EXPECT_TRUE(library->PacketGetAdapterNames(names.data(), &size));
        return ToUtf8(std::u16string(names.data(), size));
    };
    const std::string late = "qc" + tag_;
    EXPECT_EQ(listed().find(late), std::string::npos);
    ASSERT_TRUE(Shell("ip -n " + nsHost_ + " link add " + late + " type veth peer name qe" + tag_));
    ASSERT_TRUE(Shell("ip -n " + nsHost_ + " link set " + late + " up"));
    ASSERT_TRUE(host_->WaitFor("adapter " + late + " appeared")) << host_->Err();
    // The driver reads its list again before the next call that follows the change.
    EXPECT_NE(listed().find("|" + late), std::string::npos) << host_->Err();
    quillutl::AdapterHandle adapter = library->PacketOpenAdapter(FromUtf8(late));
    ASSERT_NE(adapter, nullptr) << GetLastErrorText();
    library->PacketCloseAdapter(adapter);
    library->PacketUnloadDriver();
}

TEST_F(LiveHostTest, QuilletCapturesThroughTheHostAsAnUnprivilegedUser) {
    if (std::string(QUILLET_PATH).empty())
        GTEST_SKIP() << "built without the window";
    StartHost();
    StartTraffic();
    auto env = UserEnv("window");
    env.push_back("QT_QPA_PLATFORM=offscreen");
    Child window("setpriv", AsUser(true, QUILLET_PATH, {"-i", near_}), env);
    ASSERT_TRUE(
        host_->WaitFor("process " + std::to_string(window.Pid()) + " (Quillet) holds the binding"))
        << host_->Err() << window.Err();
    const auto other = RunToEnd("setpriv", AsUser(true, QUILLET_CLI_PATH, {"-i", near_, "-c", "1"}),
                                UserEnv("other"));
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("in use by process " + std::to_string(window.Pid()) + " (Quillet)"),
              std::string::npos)
        << other.err;
    // The window goes without closing anything; once the host has seen its
    // connection drop, the next client captures at once. (The host learns of
    // it on its own thread: a client started the moment the window is reaped
    // can be earlier.)
    window.Signal(SIGKILL);
    window.Wait();
    ASSERT_TRUE(host_->WaitFor("ended process " + std::to_string(window.Pid()) + " (Quillet)"))
        << host_->Err();
    const auto next = RunToEnd("setpriv", AsUser(true, QUILLET_CLI_PATH, {"-i", near_, "-c", "2"}),
                               UserEnv("next"));
    EXPECT_EQ(next.status, 0) << next.err << host_->Err();
}

} // namespace
} // namespace quillet
