#pragma once

// Seeing from outside that a thread of this process has gone to sleep in the
// kernel (blocked in a wait), so that a test can wake it knowing it waits
// instead of giving it a head start.

#include <chrono>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace quillet::testing {

// The kernel's id of the calling thread.
inline pid_t ThreadId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// True when the thread whose stat file is `statPath` sleeps ("S").
inline bool StatSaysAsleep(const std::string& statPath) {
    std::ifstream stat(statPath);
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')'); // the name may hold blanks and brackets
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// True when thread `tid` of this process sleeps.
inline bool IsAsleep(pid_t tid) {
    return StatSaysAsleep("/proc/self/task/" + std::to_string(tid) + "/stat");
}

// Returns once thread `tid` of this process sleeps (or, with `process`, the
// main thread of that process), or false after `limit`.
inline bool WaitUntilAsleep(pid_t tid, std::chrono::milliseconds limit = std::chrono::seconds(10),
                            bool process = false) {
    const std::string path = process ? "/proc/" + std::to_string(tid) + "/stat"
                                     : "/proc/self/task/" + std::to_string(tid) + "/stat";
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!StatSaysAsleep(path)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace quillet::testing
