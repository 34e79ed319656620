#include "platform/devmgr/device_manager.h"

#include "platform/devmgr/driver_host.h"
#include "platform/devmgr/driver_library_path.h"
#include "platform/kernel/event.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/named_mutex.h"
#include "platform/registry/registry.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>

namespace quillet::devmgr {

// A device active in this process. Calls into its driver are counted, so that
// deactivation unloads the library only after the last one has returned.
class ActiveDevice {
public:
    std::uint32_t handle = 0;
    std::u16string name;          // "QLT0:"
    std::u16string activeKeyPath; // "Drivers\Active\01"
    std::unique_ptr<LoadedDriver> driver;
    std::uint32_t deviceContext = 0;
    EventHandle presence; // held while active: the name is taken for every process

    // Starts a call; false once deactivation has begun.
    bool Enter() {
        std::lock_guard lock(mutex_);
        if (closing_)
            return false;
        ++inFlight_;
        return true;
    }
    void Leave() {
        std::lock_guard lock(mutex_);
        if (--inFlight_ == 0)
            idle_.notify_all();
    }
    void BeginClosing() {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    void WaitUntilIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return inFlight_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    int inFlight_ = 0;
    bool closing_ = false;
};

namespace {

using registry::RegistryKey;
using registry::ValueType;

// Runs a call into the driver between Enter and Leave.
class DriverCall {
public:
    explicit DriverCall(ActiveDevice& device) : device_(device), entered_(device.Enter()) {}
    ~DriverCall() {
        if (entered_)
            device_.Leave();
    }
    [[nodiscard]] bool Entered() const { return entered_; }

private:
    ActiveDevice& device_;
    bool entered_;
};

struct Devices {
    std::mutex mutex;
    std::vector<std::shared_ptr<ActiveDevice>> active;
    DriverHost* host = nullptr;
    std::uint32_t nextHandle = 0x00D00001;
};

Devices& Table() {
    static Devices* devices = new Devices;
    return *devices;
}

std::u16string Fold(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& c : folded)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
    return folded;
}

// The named event that marks a device name as active for every process.
std::u16string PresenceName(std::u16string_view deviceName) {
    return u"_@DEVICE_" + Fold(deviceName) + u"@_";
}

std::shared_ptr<ActiveDevice> FindByName(Devices& d, std::u16string_view name) {
    const std::u16string folded = Fold(name);
    for (const auto& device : d.active)
        if (Fold(device->name) == folded)
            return device;
    return nullptr;
}

std::shared_ptr<ActiveDevice> FindByHandle(Devices& d, std::uint32_t handle) {
    for (const auto& device : d.active)
        if (device->handle == handle)
            return device;
    return nullptr;
}

// Removes the Active keys of devices that no process holds any more (left by
// a process that ended without deactivating them), and any key of the device
// being activated: its name is ours now.
void RemoveStaleActiveKeys(const RegistryKey& active, std::u16string_view activating) {
    auto names = active.SubkeyNames();
    if (!names)
        return;
    for (const auto& sub : names.Value()) {
        auto key = active.OpenSubkey(sub);
        if (!key)
            continue;
        auto name = key->QuerySz(u"Name");
        if (!name || name->empty())
            continue;
        if (Fold(*name) == Fold(activating) || !Event::Exists(PresenceName(*name)))
            (void)active.DeleteSubkey(sub);
    }
}

// The first free two-digit subkey name: "01", "02", ...
std::u16string FreeActiveSubkey(const RegistryKey& active) {
    auto names = active.SubkeyNames();
    std::vector<std::u16string> folded;
    if (names)
        for (const auto& n : names.Value())
            folded.push_back(Fold(n));
    for (unsigned n = 1;; ++n) {
        std::string digits = std::to_string(n);
        if (digits.size() < 2)
            digits = "0" + digits;
        const std::u16string candidate(digits.begin(), digits.end());
        if (std::find(folded.begin(), folded.end(), candidate) == folded.end())
            return candidate;
    }
}

Result<std::u16string> RecordActiveKey(std::u16string_view registrationPath,
                                       std::u16string_view deviceName, std::uint32_t handle) {
    // Processes that activate different devices at once must not pick the same key.
    auto lock = NamedMutex::Create(u"_@DEVMGR_ACTIVE@_");
    NamedMutexLock held(lock.get());
    auto active = registry::CreateKey(kActiveKeyPath);
    if (!active)
        return Error{active.ErrorCode()};
    RemoveStaleActiveKeys(*active, deviceName);
    const std::u16string sub = FreeActiveSubkey(*active);
    auto key = active->CreateSubkey(sub);
    if (!key)
        return Error{key.ErrorCode()};
    const bool written =
        key->SetValue(u"Key", ValueType::Sz, registry::SzBytes(registrationPath)).Ok() &&
        key->SetValue(u"Name", ValueType::Sz, registry::SzBytes(deviceName)).Ok() &&
        key->SetValue(u"Hnd", ValueType::Dword, registry::DwordBytes(handle)).Ok();
    if (!written) {
        (void)active->DeleteSubkey(sub);
        return Error{registry::kErrorRegistryCorrupt};
    }
    return key->Path();
}

} // namespace

Result<std::uint32_t> ActivateDevice(std::u16string_view registrationKeyPath) {
    auto registration = registry::OpenKey(registrationKeyPath);
    if (!registration)
        return Error{registration.ErrorCode() == kErrorFileNotFound ? kErrorFileNotFound
                                                                    : registration.ErrorCode()};
    const auto dll = registration->QuerySz(u"Dll");
    const auto prefix = registration->QuerySz(u"Prefix");
    if (!dll || !prefix)
        return Error{kErrorFileNotFound};
    if (prefix->size() != 3)
        return Error{kErrorInvalidParameter};
    const std::uint32_t index = registration->QueryDword(u"Index").value_or(0);
    const std::string digits = std::to_string(index);
    const std::u16string deviceName = *prefix + std::u16string(digits.begin(), digits.end()) + u":";

    Devices& d = Table();
    std::lock_guard lock(d.mutex);
    if (FindByName(d, deviceName))
        return Error{kErrorDeviceInUse};
    auto device = std::make_shared<ActiveDevice>();
    device->name = deviceName;
    const auto library = ResolveDriverLibrary(*dll);
    if (!library)
        return Error{kErrorModNotFound};
    DriverHost& host = d.host != nullptr ? *d.host : InProcessDriverHost();
    auto driver = host.Load(*library, *prefix);
    if (!driver)
        return Error{driver.ErrorCode()};
    device->driver = std::move(driver.Value());

    device->presence = Event::Create(true, false, PresenceName(deviceName));
    if (!device->presence)
        return Error{GetLastError()};
    // A driver of this process is the user's one device of that name; one
    // that the driver host runs serves each of the user's processes.
    if (GetLastError() == kErrorAlreadyExists && device->driver->InThisProcess())
        return Error{kErrorDeviceInUse}; // active in another process

    device->handle = d.nextHandle++;
    if (d.nextHandle == 0)
        d.nextHandle = 0x00D00001;
    auto activeKey = RecordActiveKey(registration->Path(), deviceName, device->handle);
    if (!activeKey)
        return Error{activeKey.ErrorCode()};
    device->activeKeyPath = activeKey.Value();

    SetLastError(kErrorSuccess);
    device->deviceContext = device->driver->Init(device->activeKeyPath.c_str());
    if (device->deviceContext == 0) {
        const std::uint32_t reason = GetLastError();
        (void)registry::DeleteKey(device->activeKeyPath);
        return Error{reason != kErrorSuccess ? reason : kErrorDllInitFailed};
    }
    d.active.push_back(device);
    return device->handle;
}

Result<void> DeactivateDevice(std::uint32_t deviceHandle) {
    std::shared_ptr<ActiveDevice> device;
    {
        Devices& d = Table();
        std::lock_guard lock(d.mutex);
        device = FindByHandle(d, deviceHandle);
        if (!device)
            return Error{kErrorInvalidHandle};
        d.active.erase(std::find(d.active.begin(), d.active.end(), device));
        device->BeginClosing();
    }
    device->driver->Deinit(device->deviceContext);
    // Deinit ended the binding, so reads waiting inside the driver return soon.
    device->WaitUntilIdle();
    device->driver.reset();
    (void)registry::DeleteKey(device->activeKeyPath);
    device->presence.reset();
    return Ok();
}

Result<void> ReinitializeDevice(std::uint32_t deviceHandle) {
    std::shared_ptr<ActiveDevice> device;
    {
        Devices& d = Table();
        std::lock_guard lock(d.mutex);
        device = FindByHandle(d, deviceHandle);
    }
    if (!device)
        return Error{kErrorInvalidHandle};
    DriverCall call(*device);
    if (!call.Entered())
        return Error{kErrorInvalidHandle};
    device->driver->Deinit(device->deviceContext);
    SetLastError(kErrorSuccess);
    device->deviceContext = device->driver->Init(device->activeKeyPath.c_str());
    if (device->deviceContext == 0) {
        const std::uint32_t reason = GetLastError();
        return Error{reason != kErrorSuccess ? reason : kErrorDllInitFailed};
    }
    return Ok();
}

bool IsDeviceActive(std::uint32_t deviceHandle) {
    Devices& d = Table();
    std::lock_guard lock(d.mutex);
    return FindByHandle(d, deviceHandle) != nullptr;
}

std::vector<std::uint32_t> ActiveDevices() {
    Devices& d = Table();
    std::lock_guard lock(d.mutex);
    std::vector<std::uint32_t> handles;
    for (const auto& device : d.active)
        handles.push_back(device->handle);
    return handles;
}

void SetDriverHost(DriverHost* host) {
    Devices& d = Table();
    std::lock_guard lock(d.mutex);
    d.host = host;
}

// Used by power_events.cpp: runs `call` on every active device's driver.
void ForEachActiveDriver(void (*call)(LoadedDriver&, std::uint32_t)) {
    std::vector<std::shared_ptr<ActiveDevice>> devices;
    {
        Devices& d = Table();
        std::lock_guard lock(d.mutex);
        devices = d.active;
    }
    for (const auto& device : devices) {
        DriverCall entered(*device);
        if (entered.Entered())
            call(*device->driver, device->deviceContext);
    }
}

DeviceFile::DeviceFile(std::shared_ptr<ActiveDevice> device, std::uint32_t openContext)
    : device_(std::move(device)), openContext_(openContext) {}

DeviceFile::~DeviceFile() {
    DriverCall call(*device_);
    if (call.Entered())
        device_->driver->Close(openContext_);
}

std::uint32_t DeviceFile::DeviceHandle() const {
    return device_->handle;
}

bool DeviceFile::DeviceIoControl(std::uint32_t code, const void* in, std::uint32_t inLength,
                                 void* out, std::uint32_t outLength, std::uint32_t* bytesReturned) {
    DriverCall call(*device_);
    if (!call.Entered()) {
        SetLastError(kErrorDeviceNotConnected);
        return false;
    }
    return device_->driver->IoControl(openContext_, code, static_cast<const std::uint8_t*>(in),
                                      inLength, static_cast<std::uint8_t*>(out), outLength,
                                      bytesReturned) != 0;
}

std::uint32_t DeviceFile::Read(void* buffer, std::uint32_t count) {
    DriverCall call(*device_);
    return call.Entered() ? device_->driver->Read(openContext_, buffer, count) : 0;
}

std::uint32_t DeviceFile::Write(const void* buffer, std::uint32_t count) {
    DriverCall call(*device_);
    return call.Entered() ? device_->driver->Write(openContext_, buffer, count) : 0;
}

Result<std::unique_ptr<DeviceFile>> CreateDeviceFile(std::u16string_view deviceName,
                                                     std::uint32_t access, std::uint32_t share) {
    std::shared_ptr<ActiveDevice> device;
    {
        Devices& d = Table();
        std::lock_guard lock(d.mutex);
        device = FindByName(d, deviceName);
    }
    if (!device)
        return Error{kErrorFileNotFound};
    std::uint32_t openContext = 0;
    {
        DriverCall call(*device);
        if (!call.Entered())
            return Error{kErrorFileNotFound};
        openContext = device->driver->Open(device->deviceContext, access, share);
    }
    if (openContext == 0)
        return Error{kErrorDeviceNotConnected};
    return std::make_unique<DeviceFile>(std::move(device), openContext);
}

} // namespace quillet::devmgr
