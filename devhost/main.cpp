// quillet-devhost: the machine's driver host. Hosts the device manager, the
// NDIS layer with its miniports and the capture driver, keeps only the
// capabilities capture needs, and serves root and the members of one group
// over a Unix-domain socket.
//
//   quillet-devhost [--socket PATH] [--group NAME] [--state DIR]

#include "devhost/capabilities.h"
#include "devhost/host_server.h"
#include "devhost/link_watch.h"
#include "devhost/listen_socket.h"
#include "platform/devmgr/device_manager.h"
#include "platform/devmgr/remote_host.h"
#include "platform/ndis/ndis_start.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <getopt.h>
#include <grp.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace quillet;

constexpr char kDefaultGroup[] = "quillet";

void Usage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: quillet-devhost [--socket PATH] [--group NAME] [--state DIR]\n"
                 "Serves the capture driver to root and the members of a group.\n"
                 "  --socket PATH  listen on PATH (default %s); a socket passed by\n"
                 "                 systemd's socket activation is used instead when there is one\n"
                 "  --group NAME   the group whose members may capture (default %s)\n"
                 "  --state DIR    the host's own registry and named objects (default: the\n"
                 "                 folder \"host\" beside the socket, or $RUNTIME_DIRECTORY/host)\n"
                 "  -h, --help     this text\n"
                 "  --version      the version\n",
                 devmgr::kDefaultHostSocket, kDefaultGroup);
}

int Fail(const std::string& text) {
    std::fprintf(stderr, "quillet-devhost: %s\n", text.c_str());
    return 1;
}

// A folder of the host's own, mode 0700; false when another user owns it.
bool PrivateFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    return ::chmod(folder.c_str(), 0700) == 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string socketPath = devmgr::kDefaultHostSocket;
    std::string groupName = kDefaultGroup;
    std::string stateFolder;
    static const option options[] = {
        {"socket", required_argument, nullptr, 's'}, {"group", required_argument, nullptr, 'g'},
        {"state", required_argument, nullptr, 't'},  {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0}};
    for (;;) {
        const int c = getopt_long(argc, argv, "h", options, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case 's':
            socketPath = optarg;
            break;
        case 'g':
            groupName = optarg;
            break;
        case 't':
            stateFolder = optarg;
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

    std::string error;
    devmgr::wire::Fd listener = devhost::SocketFromSystemd(error);
    const bool activated = listener.valid();
    if (!error.empty())
        return Fail(error);
    if (stateFolder.empty()) {
        const char* runtime = std::getenv("RUNTIME_DIRECTORY");
        stateFolder = runtime != nullptr && *runtime != '\0'
                          ? (std::filesystem::path(runtime) / "host").string()
                          : (std::filesystem::path(socketPath).parent_path() / "host").string();
    }
    if (!activated) {
        listener = devhost::ListenOn(socketPath, gid, error);
        if (!listener.valid())
            return Fail(error);
    }

    // The host's registry, named objects and configuration are its own, and
    // its device manager runs the driver here, never through a host.
    const std::filesystem::path state(stateFolder);
    for (const char* sub : {"", "runtime", "state", "config"})
        if (!PrivateFolder(state / sub))
            return Fail(stateFolder + ": not a private folder of this user");
    ::setenv("XDG_RUNTIME_DIR", (state / "runtime").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (state / "state").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (state / "config").c_str(), 1);
    ::setenv("QUILLET_DEVHOST", "off", 1);
    devmgr::SetDriverHost(&devmgr::InProcessDriverHost());

    // Before any thread exists: capabilities are per thread.
    if (!devhost::KeepOnlyNetworkCapabilities(error))
        return Fail(error);

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    NdisStart();
    devhost::HostServer server({gid, groupName});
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
    std::fprintf(stderr, "quillet-devhost: serving %s for root and group %s (pid %d)\n",
                 activated ? "the socket systemd passed" : socketPath.c_str(), groupName.c_str(),
                 static_cast<int>(::getpid()));
    server.Serve(listener.get());
    // Serve returns on a signal; the waiter has had it.
    waiter.join();
    if (!activated)
        ::unlink(socketPath.c_str());
    NdisStop();
    std::fprintf(stderr, "quillet-devhost: stopped\n");
    return 0;
}
