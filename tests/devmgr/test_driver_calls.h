#pragma once

// What the "TST" test driver records; the tests read it through the
// library's exported TST_Calls().

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

struct TestDriverCalls {
    std::atomic<int> init{0};
    std::atomic<int> deinit{0};
    std::atomic<int> open{0};
    std::atomic<int> close{0};
    std::atomic<int> powerUp{0};
    std::atomic<int> powerDown{0};
    std::u16string initPath;
    // Set by a test: Init fails with this last error (0: Init succeeds).
    std::uint32_t failInitWith = 0;
    bool failOpen = false;
};

// A call that stays in the driver until the test lets it go: the driver sets
// `entered`, waits for `release`, then sets `finished` and returns.
struct TestSlowCall {
    std::atomic<int> entered{0};
    std::atomic<int> release{0};
    std::atomic<int> finished{0};
};

// Waits until `value` differs from `old`. The driver is a library of its own,
// and std::atomic's wait and notify keep their waiters in a table that each
// shared object may hold a copy of, so the two sides yield instead.
inline void WaitWhileEqual(const std::atomic<int>& value, int old) {
    while (value.load() == old)
        std::this_thread::yield();
}

// IOControl codes of the test driver.
inline constexpr std::uint32_t kTestEcho = 1; // copies in to out, count = bytes copied
inline constexpr std::uint32_t kTestSlow = 2; // input: the address of a TestSlowCall
inline constexpr std::uint32_t kTestDeviceContext = 0x1234;
inline constexpr std::uint32_t kTestOpenContext = 0xA5;
