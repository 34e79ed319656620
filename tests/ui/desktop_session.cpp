#include "tests/ui/desktop_session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillet::ui::testing {
namespace {

bool gRunning = false;

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= rest.size()) {
        const std::size_t end = rest.find(':', at);
        const std::string folder = rest.substr(at, end == std::string::npos ? end : end - at);
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return false;
}

pid_t Spawn(std::vector<std::string> arguments, int keepFd = -1) {
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // The child: its own process group, so nothing of the test's signals reaches it.
    ::setpgid(0, 0);
    for (int fd = 3; fd < 256; ++fd) {
        if (fd != keepFd)
            ::close(fd);
    }
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

void Stop(pid_t& pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

} // namespace

bool DesktopSession::Running() {
    return gRunning;
}

bool DesktopSession::Start() {
    if (!OnPath("Xvfb") || !OnPath("openbox") || !OnPath("xdotool"))
        return false;
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    server_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                     "-nolisten", "tcp"},
                    fds[1]);
    ::close(fds[1]);
    // Xvfb writes the display number it took once it accepts clients.
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && ::poll(&wait, 1, 200) >= 0) {
        if ((wait.revents & (POLLIN | POLLHUP)) == 0)
            continue;
        char c = 0;
        const ssize_t n = ::read(fds[0], &c, 1);
        if (n <= 0 || c == '\n')
            break;
        number.push_back(c);
    }
    ::close(fds[0]);
    if (number.empty()) {
        Stop(server_);
        return false;
    }
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
    manager_ = Spawn({"openbox", "--sm-disable"});
    // The window manager takes the screen within a moment; windows mapped before it
    // would start unmanaged.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    gRunning = true;
    return true;
}

DesktopSession::~DesktopSession() {
    gRunning = false;
    Stop(manager_);
    Stop(server_);
}

} // namespace quillet::ui::testing
