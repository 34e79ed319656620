#pragma once

#include <cstdint>

namespace quillet {

// A wait of this long never times out.
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

// The outcome of waiting on an event or mutex; values as the system's waits give them.
enum class WaitResult : std::uint32_t {
    Signaled = 0,     // the object was signalled (or the mutex acquired)
    Abandoned = 0x80, // a mutex whose owner ended without releasing it, now ours
    Timeout = 258,    // the time ran out
    Failed = 0xFFFFFFFF,
};

} // namespace quillet
