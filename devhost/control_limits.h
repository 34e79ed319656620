#pragma once

// The capture driver's control codes as the driver host lets clients use
// them: the largest input and output each may carry, and what the code acts
// on (control_policy.h decides from that who may run it). A request outside
// its code's limits is refused by the host before the driver sees it.

#include <cstdint>
#include <optional>

namespace quillet::devhost {

// What a control code acts on.
enum class ControlUse {
    Names,   // the adapter list: needs no binding
    Bind,    // opens the binding
    Binding, // acts on the open binding
    Send,    // sends a frame through the open binding
};

struct ControlLimits {
    std::uint32_t code = 0;
    std::uint32_t maxInput = 0;
    std::uint32_t maxOutput = 0;
    ControlUse use = ControlUse::Binding;
};

// The largest record buffer a client may ask the driver for (CTL_SET_BUFFER_SIZE).
inline constexpr std::uint32_t kMaxRingBytes = 64u * 1024 * 1024;

// Nothing for a code the driver does not know.
[[nodiscard]] std::optional<ControlLimits> LimitsOf(std::uint32_t code);

// True when lengths fit the code's limits.
[[nodiscard]] bool WithinLimits(const ControlLimits& limits, std::uint32_t inLength,
                                std::uint32_t outLength);

} // namespace quillet::devhost
