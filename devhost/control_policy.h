#pragma once

// Who may run what through the driver host. A session may use only what it
// opened: the binding is the machine's one, and every control code that acts
// on it runs for the session and file that opened it alone; anyone else is
// told who holds it. Sending frames is the host's to allow. Power operations
// come from the machine, never from a client (the transport ignores them).

#include "devhost/control_limits.h"

#include <cstdint>
#include <span>

namespace quillet::devhost {

// Where the caller's file stands towards the binding.
struct CallerStanding {
    bool holdsBinding = false; // this session and file opened it
    bool otherHolds = false;   // another session or file holds it, or is opening it
    bool sendsAllowed = false; // the host was started allowing clients to send frames
};

enum class Verdict {
    Run,         // the driver runs the call
    InUse,       // refused: the binding is someone else's ("in use by ...")
    NoBinding,   // refused as the driver refuses a code without a binding: result 0, count 0
    SendRefused, // refused: the host does not send frames for its clients
};

[[nodiscard]] Verdict Judge(ControlUse use, const CallerStanding& standing);

// True when the call's input is one the host passes on (the record buffer a
// client may ask for is bounded by kMaxRingBytes).
[[nodiscard]] bool InputAllowed(std::uint32_t code, std::span<const std::uint8_t> input);

} // namespace quillet::devhost
