// quillet-devhost: the machine's driver host. Hosts the device manager, the
// NDIS layer with its miniports and the capture driver, runs as a user of its
// own with only the capabilities capture needs, and serves root and the
// members of one group over a Unix-domain socket.
//
//   quillet-devhost [--socket PATH] [--group NAME] [--user NAME] [--state DIR]
//                   [--allow-send] [--replay FILE]... [--replay-fast]

#include "devhost/capabilities.h"
#include "devhost/host_server.h"
#include "devhost/link_watch.h"
#include "devhost/listen_socket.h"
#include "platform/devmgr/device_manager.h"
#include "platform/devmgr/power_events.h"
#include "platform/devmgr/remote_host.h"
#include "platform/kernel/user_folders.h"
#include "platform/ndis/ndis_start.h"
#include "platform/ndis/replay_miniport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <getopt.h>
#include <grp.h>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace quillet;

constexpr char kDefaultGroup[] = "quillet";
constexpr char kDefaultUser[] = "quillet-devhost";
// The only QUILLET_* variables the host heeds (its manual page lists them);
// the rest are removed before any layer could read them.
constexpr std::string_view kHostVariables[] = {"QUILLET_NDIS_LIVE", "QUILLET_SAMPLE_CAPTURE"};

void Usage(std::FILE* out) {
    std::fprintf(
        out,
        "Usage: quillet-devhost [--socket PATH] [--group NAME] [--user NAME] [--state DIR]\n"
        "                       [--allow-send]\n"
        "Serves the capture driver to root and the members of a group.\n"
        "  --socket PATH  listen on PATH (default %s); a socket passed by\n"
        "                 systemd's socket activation is used instead when there is one\n"
        "  --group NAME   the group whose members may capture (default %s)\n"
        "  --user NAME    started as root, serve as this user (default %s)\n"
        "  --state DIR    the host's own registry and named objects (default: the\n"
        "                 folder \"host\" beside the socket, or $RUNTIME_DIRECTORY/host)\n"
        "  --allow-send   let clients send frames on the adapter they capture from\n"
        "  -h, --help     this text\n"
        "  --version      the version\n",
        devmgr::kDefaultHostSocket, kDefaultGroup, kDefaultUser);
}

int Fail(const std::string& text) {
    std::fprintf(stderr, "quillet-devhost: %s\n", text.c_str());
    return 1;
}

void KeepOnlyHostVariables() {
    std::vector<std::string> others;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        if (!name.starts_with("QUILLET_"))
            continue;
        bool listed = false;
        for (std::string_view kept : kHostVariables)
            listed = listed || name == kept;
        if (!listed)
            others.emplace_back(name);
    }
    for (const std::string& name : others)
        ::unsetenv(name.c_str());
}

// A folder of `owner`'s own, mode 0700; false when somebody else owns it.
bool PrivateFolder(const std::filesystem::path& folder, uid_t owner) {
    std::error_code ec;
    if (std::filesystem::create_directory(folder, ec) && ::geteuid() != owner &&
        ::chown(folder.c_str(), owner, static_cast<gid_t>(-1)) != 0)
        return false;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != owner)
        return false;
    return ::chmod(folder.c_str(), 0700) == 0;
}

// What this run made, removed on every way out of main.
struct Leftovers {
    std::string socket;
    std::filesystem::path stateFolder;
    std::filesystem::path socketFolder;

    ~Leftovers() {
        std::error_code ec;
        if (!socket.empty() && ::unlink(socket.c_str()) != 0 && errno != ENOENT)
            std::fprintf(stderr, "quillet-devhost: %s could not be removed: %s\n", socket.c_str(),
                         std::strerror(errno));
        if (!stateFolder.empty())
            std::filesystem::remove_all(stateFolder, ec);
        if (!socketFolder.empty())
            std::filesystem::remove(socketFolder, ec); // only when empty
    }
};

} // namespace

int main(int argc, char** argv) {
    KeepOnlyHostVariables();
    std::string socketPath = devmgr::kDefaultHostSocket;
    std::string groupName = kDefaultGroup;
    std::string userName;
    std::string stateFolder;
    bool allowSend = false;
    std::vector<std::string> replays;
    bool replayFast = false;
    static const option kOptions[] = {
        {"replay", required_argument, nullptr, 'r'}, {"replay-fast", no_argument, nullptr, 'f'},
        {"socket", required_argument, nullptr, 's'}, {"group", required_argument, nullptr, 'g'},
        {"user", required_argument, nullptr, 'u'},   {"state", required_argument, nullptr, 't'},
        {"allow-send", no_argument, nullptr, 'a'},   {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0}};
    for (;;) {
        const int c = getopt_long(argc, argv, "h", kOptions, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case 's':
            socketPath = optarg;
            break;
        case 'g':
            groupName = optarg;
            break;
        case 'u':
            userName = optarg;
            break;
        case 't':
            stateFolder = optarg;
            break;
        case 'a':
            allowSend = true;
            break;
        case 'r':
            replays.emplace_back(optarg);
            break;
        case 'f':
            replayFast = true;
            break;
        case 'h':
            Usage(stdout);
            return 0;
        case 'V':
            std::printf("quillet-devhost %s\n", QUILLET_VERSION);
            return 0;
        default:
            Usage(stderr);
            return 2;
        }
    }
    if (optind != argc) {
        Usage(stderr);
        return 2;
    }

    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrnam_r(groupName.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr)
        return Fail("no group " + groupName);
    const gid_t gid = found->gr_gid;

    // Root serves as the host's own user; anybody else as themselves.
    std::optional<devhost::HostUser> become;
    if (::getuid() == 0 && ::geteuid() == 0) {
        const std::string name = userName.empty() ? kDefaultUser : userName;
        become = devhost::LookUpUser(name);
        if (!become)
            return Fail("no user " + name + " to serve as (--user names another)");
        if (become->uid == 0)
            become.reset();
    } else if (!userName.empty()) {
        const auto named = devhost::LookUpUser(userName);
        if (!named || named->uid != ::geteuid())
            return Fail("only root can serve as another user (" + userName + ")");
    }
    const uid_t owner = become ? become->uid : ::geteuid();

    Leftovers leftovers;
    std::string error;
    devmgr::wire::Fd listener = devhost::SocketFromSystemd(error);
    const bool activated = listener.Valid();
    if (!error.empty())
        return Fail(error);
    if (stateFolder.empty()) {
        const char* runtime = std::getenv("RUNTIME_DIRECTORY");
        stateFolder = runtime != nullptr && *runtime != '\0'
                          ? (std::filesystem::path(runtime) / "host").string()
                          : (std::filesystem::path(socketPath).parent_path() / "host").string();
    }
    if (!activated) {
        const auto folder = std::filesystem::path(socketPath).parent_path();
        std::error_code ec;
        const bool folderThere = std::filesystem::exists(folder, ec);
        listener = devhost::ListenOn(socketPath, owner, gid, error);
        if (!listener.Valid())
            return Fail(error);
        leftovers.socket = socketPath;
        if (!folderThere)
            leftovers.socketFolder = folder;
    }

    // The host's registry, named objects and configuration are its own, and
    // its device manager runs the driver here, never through a host.
    const std::filesystem::path state(stateFolder);
    {
        std::error_code ec;
        if (!std::filesystem::exists(state, ec))
            leftovers.stateFolder = state;
    }
    for (const char* sub : {"", "runtime", "state", "config"})
        if (!PrivateFolder(state / sub, owner))
            return Fail(stateFolder + ": not a private folder of the host's user");
    SetUserFolderBases({state / "config", state / "state", state / "runtime"});
    devmgr::SetDriverHost(&devmgr::InProcessDriverHost());

    // Before any thread exists: credentials and capabilities are per thread.
    if (!devhost::KeepOnlyNetworkCapabilities(become, error))
        return Fail(error);

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Replays and streams name the user's own files and input: never the host's.
    NdisStartOptions ndis;
    ndis.environmentReplays = false;
    NdisStart(ndis);
    // Replays the administrator names: files the host's user may read.
    ReplayOptions pace;
    if (replayFast)
        pace.pace = ReplayPace::FlatOut;
    for (std::size_t i = 0; i < replays.size(); ++i) {
        const std::filesystem::path file(replays[i]);
        const std::string display = ("Replay of " + file.filename().string()).substr(0, 63);
        if (!AddReplayAdapter("REPLAY" + std::to_string(i + 1), display, file, pace))
            std::fprintf(stderr, "quillet-devhost: %s: no replay adapter for it\n",
                         replays[i].c_str());
    }
    // The machine's suspend and resume reach the driver from here, not from clients.
    if (!devmgr::StartSystemPowerWatch())
        std::fprintf(stderr, "quillet-devhost: suspend and resume cannot be followed (no "
                             "system bus); captures then see no resume notice\n");
    devhost::HostServer server({gid, groupName, allowSend});
    // Interfaces that come and go are followed only while live adapters are on.
    devhost::LinkWatch links([&server] { server.AdaptersChanged(); });
    if (NdisLiveAdaptersEnabled() && !links.Start())
        std::fprintf(stderr, "quillet-devhost: link notices cannot be followed; the adapters "
                             "found now are all there will be\n");
    std::thread waiter([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        server.Stop();
    });
    std::fprintf(stderr, "quillet-devhost: serving %s for root and group %s as uid %u (pid %d)\n",
                 activated ? "the socket systemd passed" : socketPath.c_str(), groupName.c_str(),
                 static_cast<unsigned>(::geteuid()), static_cast<int>(::getpid()));
    server.Serve(listener.Get());
    // Serve returns on a signal; the waiter has had it.
    waiter.join();
    listener.Reset();
    devmgr::StopSystemPowerWatch();
    NdisStop();
    std::fprintf(stderr, "quillet-devhost: stopped\n");
    return 0;
}
