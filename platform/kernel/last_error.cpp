#include "platform/kernel/last_error.h"

namespace quillet {
namespace {

thread_local std::uint32_t tLastError = 0;

} // namespace

std::uint32_t GetLastError() {
    return tLastError;
}

void SetLastError(std::uint32_t code) {
    tLastError = code;
}

} // namespace quillet
