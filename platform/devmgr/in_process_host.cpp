#include "platform/devmgr/driver_host.h"
#include "platform/kernel/error_codes.h"
#include "platform/kernel/text.h"

#include <dlfcn.h>
#include <string>

namespace quillet::devmgr {
namespace {

using InitFn = std::uint32_t (*)(const char16_t*);
using ContextFn = std::uint32_t (*)(std::uint32_t);
using OpenFn = std::uint32_t (*)(std::uint32_t, std::uint32_t, std::uint32_t);
using ReadFn = std::uint32_t (*)(std::uint32_t, void*, std::uint32_t);
using WriteFn = std::uint32_t (*)(std::uint32_t, const void*, std::uint32_t);
using IoControlFn = std::uint32_t (*)(std::uint32_t, std::uint32_t, const std::uint8_t*,
                                      std::uint32_t, std::uint8_t*, std::uint32_t, std::uint32_t*);
using PowerFn = void (*)(std::uint32_t);

class DlopenDriver final : public LoadedDriver {
public:
    explicit DlopenDriver(void* library) : library_(library) {}
    ~DlopenDriver() override { ::dlclose(library_); }

    template <typename Fn>
    bool Resolve(Fn& fn, const std::string& prefix, const char* entry) {
        fn = reinterpret_cast<Fn>(::dlsym(library_, (prefix + "_" + entry).c_str()));
        return fn != nullptr;
    }

    std::uint32_t Init(const char16_t* path) override { return init_(path); }
    std::uint32_t Deinit(std::uint32_t device) override { return deinit_(device); }
    std::uint32_t Open(std::uint32_t device, std::uint32_t access, std::uint32_t share) override {
        return open_(device, access, share);
    }
    std::uint32_t Close(std::uint32_t open) override { return close_(open); }
    std::uint32_t Read(std::uint32_t open, void* buffer, std::uint32_t count) override {
        return read_ ? read_(open, buffer, count) : 0;
    }
    std::uint32_t Write(std::uint32_t open, const void* buffer, std::uint32_t count) override {
        return write_ ? write_(open, buffer, count) : 0;
    }
    std::uint32_t IoControl(std::uint32_t open, std::uint32_t code, const std::uint8_t* in,
                            std::uint32_t inLength, std::uint8_t* out, std::uint32_t outLength,
                            std::uint32_t* outCount) override {
        return ioControl_(open, code, in, inLength, out, outLength, outCount);
    }
    void PowerUp(std::uint32_t device) override {
        if (powerUp_)
            powerUp_(device);
    }
    void PowerDown(std::uint32_t device) override {
        if (powerDown_)
            powerDown_(device);
    }

    bool ResolveAll(const std::string& prefix) {
        const bool required = Resolve(init_, prefix, "Init") &&
                              Resolve(deinit_, prefix, "Deinit") &&
                              Resolve(open_, prefix, "Open") && Resolve(close_, prefix, "Close") &&
                              Resolve(ioControl_, prefix, "IOControl");
        Resolve(read_, prefix, "Read");
        Resolve(write_, prefix, "Write");
        Resolve(powerUp_, prefix, "PowerUp");
        Resolve(powerDown_, prefix, "PowerDown");
        return required;
    }

private:
    void* library_;
    InitFn init_ = nullptr;
    ContextFn deinit_ = nullptr;
    OpenFn open_ = nullptr;
    ContextFn close_ = nullptr;
    ReadFn read_ = nullptr;
    WriteFn write_ = nullptr;
    IoControlFn ioControl_ = nullptr;
    PowerFn powerUp_ = nullptr;
    PowerFn powerDown_ = nullptr;
};

class InProcessHost final : public DriverHost {
public:
    Result<std::unique_ptr<LoadedDriver>> Load(const std::filesystem::path& library,
                                               std::u16string_view prefix) override {
        // RTLD_LOCAL keeps one driver's symbols from answering another's
        // look-ups; the platform libraries it links are already loaded and shared.
        void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return Error{kErrorModNotFound};
        auto driver = std::make_unique<DlopenDriver>(handle);
        if (!driver->ResolveAll(ToUtf8(prefix)))
            return Error{kErrorProcNotFound};
        return std::unique_ptr<LoadedDriver>(std::move(driver));
    }
};

} // namespace

DriverHost& InProcessDriverHost() {
    static InProcessHost host;
    return host;
}

} // namespace quillet::devmgr
