#pragma once

// The per-thread last error of the platform: every thread has its own 32-bit
// code, set by failing platform calls (and by a few successful ones, such as
// creating a named object that existed already).

#include "platform/kernel/error_codes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

[[nodiscard]] std::uint32_t GetLastError();
void SetLastError(std::uint32_t code);

// A text that says why the thread's last failure happened, in the words of
// whoever knows (libpcap's reason for a refused capture, the driver host's
// refusal); empty when nobody said. Callers that show a failure clear it
// before the call and add it to their own message after.
[[nodiscard]] std::string GetLastErrorText();
void SetLastErrorText(std::string_view text);

} // namespace quillet
