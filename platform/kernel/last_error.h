#pragma once

// The per-thread last error of the platform: every thread has its own 32-bit
// code, set by failing platform calls (and by a few successful ones, such as
// creating a named object that existed already).

#include "platform/kernel/error_codes.h"

#include <cstdint>

namespace quillet {

[[nodiscard]] std::uint32_t GetLastError();
void SetLastError(std::uint32_t code);

} // namespace quillet
