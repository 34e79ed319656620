// The exported entry points: C trampolines into the driver object. No
// exception leaves the library; an unexpected one turns into the entry
// point's failure result.

#include "driver/entry_points.h"

#include "abi/control_codes.h"
#include "driver/driver.h"

using quillet::driver::Driver;

namespace {

template <typename F>
std::uint32_t Guarded(std::uint32_t failure, F&& call) noexcept {
    try {
        return call();
    } catch (...) {
        return failure;
    }
}

} // namespace

extern "C" {

std::uint32_t QLT_Init(const char16_t* activeKeyPath) {
    return Guarded(0, [&] { return Driver::Init(activeKeyPath); });
}

std::uint32_t QLT_Deinit(std::uint32_t deviceContext) {
    return Guarded(1, [&] { return Driver::Deinit(deviceContext); });
}

std::uint32_t QLT_Open(std::uint32_t deviceContext, std::uint32_t, std::uint32_t) {
    return Guarded(quillet::driver::kRefusedOpenContext,
                   [&] { return Driver::Open(deviceContext); });
}

std::uint32_t QLT_Close(std::uint32_t openContext) {
    return Guarded(0, [&] { return Driver::Close(openContext); });
}

std::uint32_t QLT_Read(std::uint32_t, void*, std::uint32_t) {
    return 0;
}

std::uint32_t QLT_Write(std::uint32_t, const void*, std::uint32_t) {
    return 0;
}

std::uint32_t QLT_IOControl(std::uint32_t openContext, std::uint32_t code, const std::uint8_t* in,
                            std::uint32_t inLength, std::uint8_t* out, std::uint32_t outLength,
                            std::uint32_t* outCount) {
    return Guarded(0, [&] {
        return Driver::IoControl(openContext, code, in, inLength, out, outLength, outCount);
    });
}

void QLT_PowerUp(std::uint32_t deviceContext) {
    Guarded(0, [&] {
        Driver::PowerUp(deviceContext);
        return 0u;
    });
}

void QLT_PowerDown(std::uint32_t deviceContext) {
    Guarded(0, [&] {
        Driver::PowerDown(deviceContext);
        return 0u;
    });
}

} // extern "C"
