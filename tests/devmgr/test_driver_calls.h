#pragma once

// What the "TST" test driver records; the tests read it through the
// library's exported TST_Calls().

#include <atomic>
#include <cstdint>
#include <string>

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

// IOControl codes of the test driver.
inline constexpr std::uint32_t kTestEcho = 1; // copies in to out, count = bytes copied
inline constexpr std::uint32_t kTestSlow = 2; // sleeps 100 ms, then stores 1 into the
                                              // std::atomic<int> whose address is the input
inline constexpr std::uint32_t kTestDeviceContext = 0x1234;
inline constexpr std::uint32_t kTestOpenContext = 0xA5;
