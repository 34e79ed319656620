#pragma once

// Where stream drivers run. The device manager reaches a driver only through
// a LoadedDriver: the in-process host loads it here with dlopen, the remote
// host (remote_host.h) forwards the calls to quillet-devhost over a socket.
// Every argument is a plain value or a caller's buffer with its length.

#include "base/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace quillet::devmgr {

// One loaded driver library and its stream-interface entry points.
class LoadedDriver {
public:
    virtual ~LoadedDriver() = default;

    virtual std::uint32_t Init(const char16_t* activeKeyPath) = 0;
    virtual std::uint32_t Deinit(std::uint32_t deviceContext) = 0;
    virtual std::uint32_t Open(std::uint32_t deviceContext, std::uint32_t access,
                               std::uint32_t share) = 0;
    virtual std::uint32_t Close(std::uint32_t openContext) = 0;
    virtual std::uint32_t Read(std::uint32_t openContext, void* buffer, std::uint32_t count) = 0;
    virtual std::uint32_t Write(std::uint32_t openContext, const void* buffer,
                                std::uint32_t count) = 0;
    virtual std::uint32_t IoControl(std::uint32_t openContext, std::uint32_t code,
                                    const std::uint8_t* in, std::uint32_t inLength,
                                    std::uint8_t* out, std::uint32_t outLength,
                                    std::uint32_t* outCount) = 0;
    virtual void PowerUp(std::uint32_t deviceContext) = 0;
    virtual void PowerDown(std::uint32_t deviceContext) = 0;

    // False for a driver that a host process runs for every client at once:
    // its device is then not this user's alone, so another of the user's
    // processes may activate it too.
    [[nodiscard]] virtual bool InThisProcess() const { return true; }
};

class DriverHost {
public:
    virtual ~DriverHost() = default;
    // Loads `library` and resolves "<prefix>_Init" and the other entry points.
    // Errors: 126 (library cannot be loaded), 127 (a required entry point is
    // missing: Init, Deinit, Open, Close, IOControl).
    [[nodiscard]] virtual Result<std::unique_ptr<LoadedDriver>>
    Load(const std::filesystem::path& library, std::u16string_view prefix) = 0;
};

// Loads drivers into this process with dlopen.
[[nodiscard]] DriverHost& InProcessDriverHost();

} // namespace quillet::devmgr
