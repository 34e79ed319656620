#include "platform/devmgr/refused_host_driver.h"

#include "abi/control_codes.h"
#include "platform/kernel/last_error.h"

namespace quillet::devmgr {
namespace {

class RefusedHostDriver final : public LoadedDriver {
public:
    RefusedHostDriver(std::unique_ptr<LoadedDriver> inner, std::string refusal)
        : inner_(std::move(inner)), refusal_(std::move(refusal)) {}

    std::uint32_t Init(const char16_t* activeKeyPath) override {
        return inner_->Init(activeKeyPath);
    }
    std::uint32_t Deinit(std::uint32_t device) override { return inner_->Deinit(device); }
    std::uint32_t Open(std::uint32_t device, std::uint32_t access, std::uint32_t share) override {
        return inner_->Open(device, access, share);
    }
    std::uint32_t Close(std::uint32_t file) override { return inner_->Close(file); }
    std::uint32_t Read(std::uint32_t file, void* buffer, std::uint32_t count) override {
        return inner_->Read(file, buffer, count);
    }
    std::uint32_t Write(std::uint32_t file, const void* buffer, std::uint32_t count) override {
        return inner_->Write(file, buffer, count);
    }
    std::uint32_t IoControl(std::uint32_t file, std::uint32_t code, const std::uint8_t* in,
                            std::uint32_t inLength, std::uint8_t* out, std::uint32_t outLength,
                            std::uint32_t* outCount) override {
        SetLastErrorText({});
        const std::uint32_t result =
            inner_->IoControl(file, code, in, inLength, out, outLength, outCount);
        // Only a live adapter's open gives a reason of the system's own (the
        // capture handle's); the sample, replay and stream adapters need no
        // privileges and keep theirs.
        if (code == driver::CTL_OPEN_ADAPTER && result == 0 && !GetLastErrorText().empty())
            SetLastErrorText(refusal_);
        return result;
    }
    void PowerUp(std::uint32_t device) override { inner_->PowerUp(device); }
    void PowerDown(std::uint32_t device) override { inner_->PowerDown(device); }
    bool InThisProcess() const override { return inner_->InThisProcess(); }

private:
    std::unique_ptr<LoadedDriver> inner_;
    std::string refusal_;
};

} // namespace

std::unique_ptr<LoadedDriver> RefusedByHost(std::unique_ptr<LoadedDriver> inner,
                                            std::string refusal) {
    return std::make_unique<RefusedHostDriver>(std::move(inner), std::move(refusal));
}

} // namespace quillet::devmgr
