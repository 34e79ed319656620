#pragma once

// The capture driver behind the QLT_* entry points: initialisation and
// teardown, opens of the device, the control-code dispatch, and suspend and
// resume with the notification thread that posts the resume notice.
//
// One driver exists per process while it is loaded. The entry points are thin
// extern "C" trampolines into the static members below; nothing here throws
// across them.

#include <chrono>
#include <cstdint>

namespace quillet::driver {

class Driver {
public:
    static std::uint32_t Init(const char16_t* activeKeyPath);
    static std::uint32_t Deinit(std::uint32_t deviceContext);
    static std::uint32_t Open(std::uint32_t deviceContext);
    static std::uint32_t Close(std::uint32_t openContext);
    static std::uint32_t IoControl(std::uint32_t openContext, std::uint32_t code,
                                   const std::uint8_t* in, std::uint32_t inLength,
                                   std::uint8_t* out, std::uint32_t outLength,
                                   std::uint32_t* outCount);
    static void PowerUp(std::uint32_t deviceContext);
    static void PowerDown(std::uint32_t deviceContext);
};

// How long the notification thread sleeps between looks at the power flags
// (1000 ms). Tests shorten it; takes effect at the thread's next look.
void SetNoticeInterval(std::chrono::milliseconds interval);

// For tests, which wait for the driver's threads instead of sleeping: the looks
// the notification thread has finished since the process started, and the reads
// of the current binding waiting for records now.
[[nodiscard]] std::uint64_t NoticeLooks();
[[nodiscard]] std::uint32_t WaitingReads();

} // namespace quillet::driver
