#include "platform/kernel/shared_futex.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillet {

void SharedFutexWait(const std::uint32_t* word, std::uint32_t expected,
                     std::chrono::nanoseconds limit) {
    timespec timeout{};
    const timespec* bound = nullptr;
    if (limit.count() >= 0) {
        timeout.tv_sec = static_cast<time_t>(limit.count() / 1000000000);
        timeout.tv_nsec = static_cast<long>(limit.count() % 1000000000);
        bound = &timeout;
    }
    ::syscall(SYS_futex, word, FUTEX_WAIT, expected, bound, nullptr, 0);
}

void SharedFutexWake(const std::uint32_t* word) {
    ::syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace quillet
