#include "platform/kernel/last_error.h"

namespace quillet {
namespace {

thread_local std::uint32_t tLastError = 0;
thread_local std::string tLastErrorText;

} // namespace

std::uint32_t GetLastError() {
    return tLastError;
}

void SetLastError(std::uint32_t code) {
    tLastError = code;
}

std::string GetLastErrorText() {
    return tLastErrorText;
}

void SetLastErrorText(std::string_view text) {
    tLastErrorText.assign(text);
}

} // namespace quillet
