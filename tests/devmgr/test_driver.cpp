// The "TST" stream driver of the device manager's tests.

#include "platform/kernel/last_error.h"
#include "tests/devmgr/test_driver_calls.h"

#include <cstring>
#include <thread>

namespace {
TestDriverCalls calls;
}

extern "C" {

TestDriverCalls* TST_Calls() {
    return &calls;
}

std::uint32_t TST_Init(const char16_t* path) {
    ++calls.init;
    calls.initPath = path;
    if (calls.failInitWith != 0) {
        quillet::SetLastError(calls.failInitWith);
        return 0;
    }
    return kTestDeviceContext;
}

std::uint32_t TST_Deinit(std::uint32_t) {
    ++calls.deinit;
    return 1;
}

std::uint32_t TST_Open(std::uint32_t device, std::uint32_t, std::uint32_t) {
    ++calls.open;
    return calls.failOpen || device != kTestDeviceContext ? 0 : kTestOpenContext;
}

std::uint32_t TST_Close(std::uint32_t) {
    ++calls.close;
    return 1;
}

std::uint32_t TST_IOControl(std::uint32_t open, std::uint32_t code, const std::uint8_t* in,
                            std::uint32_t inLength, std::uint8_t* out, std::uint32_t outLength,
                            std::uint32_t* outCount) {
    if (open != kTestOpenContext)
        return 0;
    if (code == kTestEcho) {
        const std::uint32_t n = inLength < outLength ? inLength : outLength;
        if (n > 0)
            std::memcpy(out, in, n);
        if (outCount != nullptr)
            *outCount = n;
        return 1;
    }
    if (code == kTestSlow && inLength == sizeof(void*)) {
        TestSlowCall* call = nullptr;
        std::memcpy(&call, in, sizeof call);
        call->entered = 1;
        WaitWhileEqual(call->release, 0);
        call->finished = 1;
        return 1;
    }
    return 0;
}

void TST_PowerUp(std::uint32_t) {
    ++calls.powerUp;
}
void TST_PowerDown(std::uint32_t) {
    ++calls.powerDown;
}

} // extern "C"
