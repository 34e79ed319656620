#include "platform/kernel/time.h"

#include <chrono>
#include <thread>
#include <time.h>

namespace quillet {

std::uint64_t GetSystemTimeAsFileTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (ts.tv_sec < 0)
        return kFileTimeUnixEpoch;
    return kFileTimeUnixEpoch + static_cast<std::uint64_t>(ts.tv_sec) * kFileTimeTicksPerSecond +
           static_cast<std::uint64_t>(ts.tv_nsec) / 100;
}

UnixTime FileTimeToUnixTime(std::uint64_t fileTime) {
    if (fileTime < kFileTimeUnixEpoch)
        return {};
    const std::uint64_t since = fileTime - kFileTimeUnixEpoch;
    return {since / kFileTimeTicksPerSecond,
            static_cast<std::uint32_t>((since % kFileTimeTicksPerSecond) / 10)};
}

std::uint64_t QueryPerformanceCounter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ULL +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint64_t QueryPerformanceFrequency() {
    return 1000000000ULL;
}

std::uint32_t GetTickCount() {
    return static_cast<std::uint32_t>(QueryPerformanceCounter() / 1000000ULL);
}

void Sleep(std::uint32_t milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace quillet
