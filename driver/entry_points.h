#pragma once

// The stream-interface entry points of the capture driver, exported with C
// linkage by libquilldrv.so under these plain names. The device manager
// resolves them by name ("<Prefix>_Init" ...) and calls them through the
// pointer types below.
//
// Contexts are 32-bit values: QLT_Init returns the device context 0x4545 (0 on
// failure); QLT_Open returns the open context 0xA5A5, or 0xFFFFFFFF when the
// open is refused. QLT_IOControl returns 1 for success and 0 for failure and
// stores the output count through `outCount` only when it is given.

#include <cstdint>

extern "C" {

std::uint32_t QLT_Init(const char16_t* activeKeyPath);
std::uint32_t QLT_Deinit(std::uint32_t deviceContext);
std::uint32_t QLT_Open(std::uint32_t deviceContext, std::uint32_t accessCode,
                       std::uint32_t shareMode);
std::uint32_t QLT_Close(std::uint32_t openContext);
std::uint32_t QLT_Read(std::uint32_t openContext, void* buffer, std::uint32_t count);
std::uint32_t QLT_Write(std::uint32_t openContext, const void* buffer, std::uint32_t count);
std::uint32_t QLT_IOControl(std::uint32_t openContext, std::uint32_t code, const std::uint8_t* in,
                            std::uint32_t inLength, std::uint8_t* out, std::uint32_t outLength,
                            std::uint32_t* outCount);
void QLT_PowerUp(std::uint32_t deviceContext);
void QLT_PowerDown(std::uint32_t deviceContext);

} // extern "C"

namespace quillet::driver {

using InitFn = std::uint32_t (*)(const char16_t*);
using DeinitFn = std::uint32_t (*)(std::uint32_t);
using OpenFn = std::uint32_t (*)(std::uint32_t, std::uint32_t, std::uint32_t);
using CloseFn = std::uint32_t (*)(std::uint32_t);
using ReadFn = std::uint32_t (*)(std::uint32_t, void*, std::uint32_t);
using WriteFn = std::uint32_t (*)(std::uint32_t, const void*, std::uint32_t);
using IoControlFn = std::uint32_t (*)(std::uint32_t, std::uint32_t, const std::uint8_t*,
                                      std::uint32_t, std::uint8_t*, std::uint32_t, std::uint32_t*);
using PowerFn = void (*)(std::uint32_t);

} // namespace quillet::driver
