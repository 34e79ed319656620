// The capture library over the device manager and the driver's control codes.

#include "abi/control_codes.h"
#include "base/bytes.h"
#include "platform/devmgr/device_manager.h"
#include "platform/kernel/error_codes.h"
#include "platform/kernel/last_error.h"
#include "quillutl/adapter_names.h"
#include "quillutl/driver_names.h"
#include "quillutl/filter_compiler.h"
#include "quillutl/quillutl.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace quillet::quillutl {
namespace {

namespace ctl = quillet::driver;

// What an AdapterHandle points at.
struct OpenAdapter {
    std::unique_ptr<devmgr::DeviceFile> file;
    std::u16string name;
    std::uint32_t numWrites = 1;
};

std::vector<std::uint8_t> Utf16Bytes(std::u16string_view text) {
    std::vector<std::uint8_t> bytes((text.size() + 1) * 2, 0);
    for (std::size_t i = 0; i < text.size(); ++i)
        StoreLe16(bytes.data() + i * 2, text[i]);
    return bytes;
}

class QuillutlLibrary final : public CaptureLibrary {
public:
    ~QuillutlLibrary() override {
        std::vector<std::shared_ptr<OpenAdapter>> open;
        {
            std::lock_guard lock(mutex_);
            open = open_;
        }
        for (const auto& adapter : open)
            PacketCloseAdapter(adapter.get());
    }

    bool PacketLoadDriver() override {
        auto handle = devmgr::ActivateDevice(kDriverBuiltInKey);
        if (!handle)
            return Fail(handle.ErrorCode());
        std::lock_guard lock(mutex_);
        device_ = handle.Value();
        return true;
    }

    bool PacketAttachDriver(std::uint32_t deviceHandle) override {
        // Only a device this process's device manager runs can be reached.
        if (deviceHandle == 0 || !devmgr::IsDeviceActive(deviceHandle))
            return Fail(kErrorInvalidHandle);
        std::lock_guard lock(mutex_);
        device_ = deviceHandle;
        return true;
    }

    void PacketUnloadDriver() override {
        std::uint32_t device = 0;
        {
            std::lock_guard lock(mutex_);
            device = std::exchange(device_, 0);
        }
        if (device != 0) {
            if (auto r = devmgr::DeactivateDevice(device); !r)
                Fail(r.ErrorCode());
        }
    }

    std::uint32_t PacketGetLastError() override { return lastError_.load(); }

    bool PacketGetAdapterNames(char16_t* buffer, std::uint32_t* size) override {
        if (buffer == nullptr || size == nullptr)
            return Fail(kErrorInvalidParameter);
        auto names = ReadAdapterList(*size);
        if (!names)
            return false;
        std::copy(names->begin(), names->end(), buffer);
        *size = static_cast<std::uint32_t>(names->size());
        return true;
    }

    bool PacketCheckLoadState(std::u16string_view adapterName) override {
        auto list = ReadAdapterList(kAdapterNamesCharacters);
        if (!list)
            return false;
        const auto wanted = AdapterNameOf(adapterName);
        for (const auto& entry : AdapterListEntries(*list))
            if (AdapterNameOf(entry) == wanted)
                return true;
        return Fail(kErrorBadNetName);
    }

    AdapterHandle PacketOpenAdapter(std::u16string_view adapterName) override {
        SetLastErrorText({});
        auto file = devmgr::CreateDeviceFile(kDriverDeviceName);
        if (!file) {
            Fail(file.ErrorCode());
            return nullptr;
        }
        auto adapter = std::make_shared<OpenAdapter>();
        adapter->file = std::move(file.Value());
        adapter->name = std::u16string(AdapterNameOf(adapterName));
        const auto name = Utf16Bytes(adapter->name);
        std::uint32_t count = 0;
        SetLastError(kErrorSuccess);
        if (!adapter->file->DeviceIoControl(ctl::CTL_OPEN_ADAPTER, name.data(),
                                            static_cast<std::uint32_t>(name.size()), nullptr, 0,
                                            &count)) {
            Fail(GetLastError() != kErrorSuccess ? GetLastError() : kErrorBadNetName);
            return nullptr;
        }
        std::lock_guard lock(mutex_);
        open_.push_back(adapter);
        return adapter.get();
    }

    void PacketCloseAdapter(AdapterHandle handle) override {
        // A read still running on the capture thread keeps its own reference;
        // closing the binding makes it return, and the last reference closes
        // the device file.
        std::shared_ptr<OpenAdapter> adapter = Take(handle);
        if (!adapter)
            return;
        std::uint32_t count = 0;
        if (!adapter->file->DeviceIoControl(ctl::CTL_CLOSE_ADAPTER, nullptr, 0, nullptr, 0, &count))
            Fail(kErrorGenFailure);
    }

    void PacketSetMaxLookahead(AdapterHandle handle) override {
        std::shared_ptr<OpenAdapter> adapter = Find(handle);
        if (adapter == nullptr)
            return;
        auto maximum = QueryOid(*adapter, kOidMaximumLookahead);
        if (maximum)
            SetOid(*adapter, kOidCurrentLookahead, *maximum);
    }

    bool PacketSetHwFilter(AdapterHandle handle, std::uint32_t filter) override {
        std::shared_ptr<OpenAdapter> adapter = Find(handle);
        return adapter != nullptr && SetOid(*adapter, kOidCurrentPacketFilter, filter);
    }

    void PacketSetReadTimeout(AdapterHandle handle, std::uint32_t milliseconds) override {
        SetWord(handle, ctl::CTL_SET_READ_TIMEOUT, milliseconds);
    }

    void PacketSetBuff(AdapterHandle handle, std::uint32_t bytes) override {
        SetWord(handle, ctl::CTL_SET_BUFFER_SIZE, bytes);
    }

    void PacketSetNumWrites(AdapterHandle handle, std::uint32_t writes) override {
        // Every frame is sent once; the count is kept for the record only.
        if (auto adapter = Find(handle))
            adapter->numWrites = writes;
    }

    bool PacketSetBpfText(AdapterHandle handle, std::u16string_view, const char* filterText,
                          std::uint32_t snapshotLength, std::uint32_t mode, std::span<char> message,
                          std::uint32_t* errorWord) override {
        const auto report = [&](std::uint32_t word, const std::string& text) {
            if (errorWord != nullptr)
                *errorWord = word;
            if (!message.empty()) {
                const std::size_t n = std::min(text.size(), message.size() - 1);
                std::memcpy(message.data(), text.data(), n);
                message[n] = '\0';
            }
            return Fail(kErrorInvalidParameter);
        };
        std::shared_ptr<OpenAdapter> adapter = Find(handle);
        if (adapter == nullptr)
            return report(kFilterErrorSyntax, {});
        const CompiledFilter compiled =
            CompileFilterText(filterText, mode == kBpfModeInstall ? snapshotLength : 0);
        if (!compiled.ok)
            return report(compiled.errorWord, compiled.message);
        if (mode != kBpfModeInstall)
            return true;
        std::uint32_t count = 0;
        if (!adapter->file->DeviceIoControl(ctl::CTL_SET_FILTER, compiled.program.data(),
                                            static_cast<std::uint32_t>(compiled.program.size()),
                                            nullptr, 0, &count))
            return report(kFilterErrorSyntax, {});
        return true;
    }

    bool PacketReceivePacket(AdapterHandle handle, PacketReceiveRequest* request, bool) override {
        // The driver itself waits up to the read timeout when nothing is there.
        std::shared_ptr<OpenAdapter> adapter = Find(handle);
        if (adapter == nullptr || request == nullptr)
            return Fail(kErrorInvalidParameter);
        std::uint32_t count = 0;
        if (!adapter->file->DeviceIoControl(ctl::CTL_READ_RECORDS, nullptr, 0, request->buffer,
                                            request->length, &count))
            return Fail(kErrorGenFailure);
        request->bytesReceived = count;
        return true;
    }

    bool PacketEnablePowerUp(AdapterHandle handle, const WindowHandle* window) override {
        std::shared_ptr<OpenAdapter> adapter = Find(handle);
        if (adapter == nullptr || window == nullptr)
            return Fail(kErrorInvalidParameter);
        std::uint8_t in[4];
        StoreLe32(in, *window);
        std::uint32_t count = 0;
        return adapter->file->DeviceIoControl(ctl::CTL_SET_NOTIFY_WINDOW, in, 4, nullptr, 0,
                                              &count) ||
               Fail(kErrorGenFailure);
    }

    bool PacketGetStats(AdapterHandle handle, PacketStats* stats) override {
        std::shared_ptr<OpenAdapter> adapter = Find(handle);
        if (adapter == nullptr || stats == nullptr)
            return Fail(kErrorInvalidParameter);
        std::uint8_t word[ctl::kDropCountOutputBytes] = {};
        std::uint32_t count = 0;
        if (!adapter->file->DeviceIoControl(ctl::CTL_GET_DROP_COUNT, nullptr, 0, word, sizeof word,
                                            &count) ||
            count < sizeof word)
            return Fail(kErrorGenFailure);
        stats->driverDropped = LoadLe32(word);
        // Adapters that cannot tell (replay and test adapters) lose nothing
        // on the way in.
        stats->kernelDropped = QueryCounter(*adapter, kOidReceiveNoBuffer).value_or(0);
        return true;
    }

    std::uint32_t PacketGetMaxFrameLength(AdapterHandle handle) override {
        std::shared_ptr<OpenAdapter> adapter = Find(handle);
        if (adapter == nullptr)
            return 0;
        const auto lookahead = QueryOid(*adapter, kOidMaximumLookahead);
        if (!lookahead || *lookahead > 0xFFFFFFFFu - kMacHeaderBytes)
            return 0;
        return *lookahead + kMacHeaderBytes;
    }

private:
    static constexpr std::uint32_t kMacHeaderBytes = 14;

    bool Fail(std::uint32_t code) {
        lastError_.store(code);
        return false;
    }

    std::vector<std::shared_ptr<OpenAdapter>>::iterator Lookup(AdapterHandle handle) {
        return std::find_if(open_.begin(), open_.end(),
                            [handle](const auto& a) { return a.get() == handle; });
    }

    std::shared_ptr<OpenAdapter> Find(AdapterHandle handle) {
        std::lock_guard lock(mutex_);
        const auto it = Lookup(handle);
        if (it == open_.end()) {
            lastError_.store(kErrorInvalidHandle);
            return nullptr;
        }
        return *it;
    }

    std::shared_ptr<OpenAdapter> Take(AdapterHandle handle) {
        std::lock_guard lock(mutex_);
        const auto it = Lookup(handle);
        if (it == open_.end())
            return nullptr;
        auto adapter = std::move(*it);
        open_.erase(it);
        return adapter;
    }

    void SetWord(AdapterHandle handle, std::uint32_t code, std::uint32_t value) {
        auto adapter = Find(handle);
        if (adapter == nullptr)
            return;
        std::uint8_t in[4];
        StoreLe32(in, value);
        std::uint32_t count = 0;
        if (!adapter->file->DeviceIoControl(code, in, 4, nullptr, 0, &count))
            Fail(kErrorGenFailure);
    }

    // An OidRecord with a 4-byte value: 8 header bytes, the value and the 3
    // bytes of slack the driver asks for.
    static constexpr std::uint32_t kOidRecordBytes = 8 + 4 + 3;

    bool SetOid(OpenAdapter& adapter, std::uint32_t oid, std::uint32_t value) {
        std::uint8_t record[kOidRecordBytes] = {};
        StoreLe32(record, oid);
        StoreLe32(record + 4, 4);
        StoreLe32(record + 8, value);
        std::uint32_t count = 0;
        return adapter.file->DeviceIoControl(ctl::CTL_SET_OID, record, kOidRecordBytes, record,
                                             kOidRecordBytes, &count) ||
               Fail(kErrorNotSupported);
    }

    std::optional<std::uint32_t> QueryOid(OpenAdapter& adapter, std::uint32_t oid) {
        std::uint8_t record[kOidRecordBytes] = {};
        StoreLe32(record, oid);
        StoreLe32(record + 4, 4);
        std::uint32_t count = 0;
        if (!adapter.file->DeviceIoControl(ctl::CTL_QUERY_OID, record, kOidRecordBytes, record,
                                           kOidRecordBytes, &count) ||
            count < 4) {
            Fail(kErrorNotSupported);
            return std::nullopt;
        }
        return LoadLe32(record + 8);
    }

    // A statistics counter, which the adapter answers in 4 bytes while it
    // fits and in 8 beyond.
    std::optional<std::uint64_t> QueryCounter(OpenAdapter& adapter, std::uint32_t oid) {
        constexpr std::uint32_t kBytes = 8 + 8 + 3;
        std::uint8_t record[kBytes] = {};
        StoreLe32(record, oid);
        StoreLe32(record + 4, 8);
        std::uint32_t count = 0;
        if (!adapter.file->DeviceIoControl(ctl::CTL_QUERY_OID, record, kBytes, record, kBytes,
                                           &count))
            return std::nullopt;
        if (count == 4)
            return LoadLe32(record + 8);
        if (count == 8)
            return LoadLe64(record + 8);
        return std::nullopt;
    }

    // The driver's adapter names list, at most `units` units with its final
    // terminator. Goes through an open adapter's device file when there is
    // one: a new open of the device is refused while a binding exists.
    std::optional<std::vector<char16_t>> ReadAdapterList(std::uint32_t units) {
        std::unique_ptr<devmgr::DeviceFile> own;
        devmgr::DeviceFile* file = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (!open_.empty())
                file = open_.front()->file.get();
        }
        if (file == nullptr) {
            auto opened = devmgr::CreateDeviceFile(kDriverDeviceName);
            if (!opened) {
                Fail(opened.ErrorCode());
                return std::nullopt;
            }
            own = std::move(opened.Value());
            file = own.get();
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(units) * 2, 0);
        std::uint32_t count = 0;
        // The driver takes the output length in bytes and counts 16-bit units
        // in its result, so it can never write past the buffer.
        if (!file->DeviceIoControl(ctl::CTL_GET_ADAPTER_NAMES, nullptr, 0, bytes.data(),
                                   static_cast<std::uint32_t>(bytes.size()), &count)) {
            Fail(kErrorGenFailure);
            return std::nullopt;
        }
        // The count leaves out the final terminator, which is written when it fits.
        const std::uint32_t written = std::min(units, count < units ? count + 1 : count);
        std::vector<char16_t> list(written);
        for (std::uint32_t i = 0; i < written; ++i)
            list[i] = LoadLe16(bytes.data() + static_cast<std::size_t>(i) * 2);
        return list;
    }

    std::mutex mutex_;
    std::vector<std::shared_ptr<OpenAdapter>> open_;
    std::uint32_t device_ = 0;
    std::atomic<std::uint32_t> lastError_{0};
};

} // namespace

CaptureLibrary& Library() {
    static CaptureLibrary* library = new QuillutlLibrary; // lives as long as the process
    return *library;
}

std::unique_ptr<CaptureLibrary> MakeLibrary() {
    return std::make_unique<QuillutlLibrary>();
}

} // namespace quillet::quillutl
