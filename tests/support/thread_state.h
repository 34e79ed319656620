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

// True when thread `tid` of this process sleeps ("S" in /proc/self/task/<tid>/stat).
inline bool IsAsleep(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')'); // the name may hold blanks and brackets
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// Returns once thread `tid` sleeps, or false after `limit`.
inline bool WaitUntilAsleep(pid_t tid, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!IsAsleep(tid)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace quillet::testing
