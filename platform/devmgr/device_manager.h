#pragma once

// The device manager: activates stream drivers from their registration,
// records active devices in the registry and gives clients device files.
//
// A registration is a key (e.g. HKEY_LOCAL_MACHINE\"Drivers\BuiltIn\QLT")
// with "Dll" (REG_SZ, the library), "Prefix" (REG_SZ, three letters) and
// "Index" (REG_DWORD, default 0). Activation loads the library, resolves
// "<Prefix>_Init" and the other entry points, records the device under
// "Drivers\Active\<nn>" ("Key" = the registration's path, "Name" = e.g.
// "QLT0:", "Hnd" = the device handle) and calls Init with that key's path.
//
// A device name is active for every process of the user at once: a second
// activation, from this process or another, fails with 2404. (A driver that
// the driver host runs is the machine's, shared by every client: then only a
// second activation in the same process fails.) The Active keys of a process
// that ended are removed at the next activation.

#include "base/result.h"
#include "platform/devmgr/driver_host.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::devmgr {

inline constexpr std::uint32_t kErrorDeviceInUse = 2404;
inline constexpr char16_t kActiveKeyPath[] = u"Drivers\\Active";

// Activates the driver registered under `registrationKeyPath`. The result is
// the device handle (never 0). Errors: 2 (no such registration, or "Dll" or
// "Prefix" missing), 87 (a malformed registration), 2404 (the device is active
// already), 126/127 (library or entry points missing), 1114 or the driver's
// last error (Init failed), 1015 (registry failure).
[[nodiscard]] Result<std::uint32_t> ActivateDevice(std::u16string_view registrationKeyPath);

// Deactivates a device this process activated: Deinit, then waits for calls
// still inside the driver, unloads it and removes its Active key. Error 6
// for an unknown handle.
Result<void> DeactivateDevice(std::uint32_t deviceHandle);

// Runs the driver's Deinit and then its Init again on a device active in this
// process, so that it reads what it learns at start-up (its adapter list)
// afresh. The caller makes sure that no other call is inside the driver.
// Errors: 6 (unknown handle), 1114 or the driver's last error (Init failed:
// the device stays active but its calls fail).
Result<void> ReinitializeDevice(std::uint32_t deviceHandle);

// True when `deviceHandle` is a device active in this process.
[[nodiscard]] bool IsDeviceActive(std::uint32_t deviceHandle);

// The device handles active in this process, in activation order.
[[nodiscard]] std::vector<std::uint32_t> ActiveDevices();

// The host drivers are loaded into (this process unless replaced, e.g. by
// ChosenDriverHost: the driver host process; a device keeps the host it was
// activated in).
void SetDriverHost(DriverHost* host);

class ActiveDevice;

// An open device ("QLT0:"): the driver's open context and the calls on it.
// Closing (destruction) calls the driver's Close.
class DeviceFile {
public:
    DeviceFile(std::shared_ptr<ActiveDevice> device, std::uint32_t openContext);
    ~DeviceFile();
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    // The driver's IOControl with the caller's buffers; `bytesReturned` may be
    // null. False when the driver returns 0 or the device is gone (error 1167).
    bool DeviceIoControl(std::uint32_t code, const void* in, std::uint32_t inLength, void* out,
                         std::uint32_t outLength, std::uint32_t* bytesReturned);
    // The driver's Read and Write; their results are byte counts.
    std::uint32_t Read(void* buffer, std::uint32_t count);
    std::uint32_t Write(const void* buffer, std::uint32_t count);

    [[nodiscard]] std::uint32_t OpenContext() const { return openContext_; }
    [[nodiscard]] std::uint32_t DeviceHandle() const;

private:
    std::shared_ptr<ActiveDevice> device_;
    std::uint32_t openContext_;
};

inline constexpr std::uint32_t kErrorDeviceNotConnected = 1167;

// Opens the active device of that name (e.g. "QLT0:", letter case ignored)
// through its driver's Open. Errors: 2 (no such active device in this process),
// 1167 (the driver's Open returned 0).
[[nodiscard]] Result<std::unique_ptr<DeviceFile>>
CreateDeviceFile(std::u16string_view deviceName, std::uint32_t access = 0xC0000000,
                 std::uint32_t share = 0);

} // namespace quillet::devmgr
