#include "driver/driver.h"

#include "abi/control_codes.h"
#include "abi/shared_ring.h"
#include "base/bytes.h"
#include "driver/adapter_list.h"
#include "driver/open_instance.h"
#include "platform/kernel/error_codes.h"
#include "platform/kernel/event.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/time.h"
#include "platform/kernel/window_messages.h"
#include "platform/ndis/ndis.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

namespace quillet::driver {
namespace {

constexpr std::uint32_t kResumeReadDelayMs = 500;
std::atomic<std::int64_t> gNoticeIntervalMs{1000};
std::atomic<std::uint64_t> gNoticeLooks{0};

char16_t kProtocolName[] = u"QLT";

void OnUnbind(NdisStatus* status, NdisHandle context, NdisHandle unbindContext);

// DriverState and the per-load flags: allocated at initialisation, released
// at teardown.
class DriverState {
public:
    ~DriverState() { StopNotifier(); }

    NdisHandle protocol = nullptr;
    AdapterList adapters;

    // The current binding. The mutex guards the pointer and serialises opening
    // and closing; a control code using the binding holds its own reference,
    // never the mutex, so a waiting read does not block a close.
    std::mutex bindingMutex;
    std::shared_ptr<OpenInstance> binding;
    bool tearingDown = false;
    // Bindings whose close the adapter refused. NDIS still knows them and may
    // go on indicating to them (their closed rings refuse every frame), so
    // they live until the protocol is deregistered, which ends them all.
    std::vector<std::shared_ptr<OpenInstance>> refusedCloses;

    std::shared_ptr<OpenInstance> CurrentBinding() {
        std::lock_guard lock(bindingMutex);
        return binding;
    }

    // Power flags: written by the power handlers and CTL_OPEN_ADAPTER, read
    // by the dispatch and the notification thread.
    std::atomic<std::uint32_t> powerDownSeen{0};
    std::atomic<std::uint32_t> resumePending{0};
    std::atomic<std::uint32_t> resumeNotified{0};

    // The window for the resume notice; the lock is taken by the thread and by
    // CTL_CLEAR_NOTIFY_WINDOW, CTL_SET_NOTIFY_WINDOW stores without it.
    std::atomic<std::uint32_t> notifyWindow{0};
    std::mutex windowLock;

    void StartNotifier() {
        if (notifier_.joinable())
            return;
        notifier_ = std::thread([this] { NotifierLoop(); });
    }
    void StopNotifier() {
        {
            std::lock_guard lock(notifierMutex_);
            stopNotifier_ = true;
        }
        notifierWake_.notify_all();
        if (notifier_.joinable())
            notifier_.join();
    }

private:
    void NotifierLoop() {
        std::unique_lock lock(notifierMutex_);
        while (!stopNotifier_) {
            if (resumePending.load() != 0 && resumeNotified.load() == 0) {
                resumeNotified.store(1);
                std::lock_guard window(windowLock);
                if (const std::uint32_t handle = notifyWindow.load(); handle != 0)
                    (void)PostMessage(handle, kResumeNoticeMessage, 0, 0);
            }
            gNoticeLooks.fetch_add(1, std::memory_order_release);
            notifierWake_.wait_for(lock, std::chrono::milliseconds(gNoticeIntervalMs.load()),
                                   [this] { return stopNotifier_; });
        }
    }

    std::thread notifier_;
    std::mutex notifierMutex_;
    std::condition_variable notifierWake_;
    bool stopNotifier_ = false;
};

std::mutex gDriverMutex;
std::shared_ptr<DriverState> gDriver;

std::shared_ptr<DriverState> CurrentDriver() {
    std::lock_guard lock(gDriverMutex);
    return gDriver;
}

NdisProtocolCharacteristics Characteristics() {
    NdisProtocolCharacteristics c;
    c.majorNdisVersion = 4;
    c.minorNdisVersion = 0;
    c.reserved = 0;
    c.openAdapterCompleteHandler = &OpenInstance::OnOpenComplete;
    c.closeAdapterCompleteHandler = &OpenInstance::OnCloseComplete;
    c.sendCompleteHandler = &OpenInstance::OnSendComplete;
    c.transferDataCompleteHandler = [](NdisHandle, NdisPacket*, NdisStatus, std::uint32_t) {};
    c.resetCompleteHandler = &OpenInstance::OnResetComplete;
    c.requestCompleteHandler = &OpenInstance::OnRequestComplete;
    c.receiveHandler = &OpenInstance::OnReceive;
    c.receiveCompleteHandler = &OpenInstance::OnReceiveComplete;
    c.statusHandler = [](NdisHandle, NdisStatus, const void*, std::uint32_t) {};
    c.statusCompleteHandler = [](NdisHandle) {};
    c.name.length = 6;
    c.name.maximumLength = 8;
    c.name.buffer = kProtocolName;
    c.receivePacketHandler = nullptr;
    // The driver binds only when a client asks.
    c.bindAdapterHandler = [](NdisStatus*, NdisHandle, const NdisString*, void*, void*) {};
    c.unbindAdapterHandler = &OnUnbind;
    c.pnpEventHandler = nullptr;
    c.unloadHandler = nullptr;
    return c;
}

// NDIS takes the adapter away: close the binding as CTL_CLOSE_ADAPTER does
// and hand the close status back.
void OnUnbind(NdisStatus* status, NdisHandle context, NdisHandle) {
    *status = NDIS_STATUS_SUCCESS;
    std::shared_ptr<DriverState> driver = CurrentDriver();
    if (!driver)
        return;
    std::lock_guard lock(driver->bindingMutex);
    // Only the pointer is compared: a binding that is no longer current may
    // be gone already.
    if (!driver->binding || driver->binding.get() != context)
        return;
    *status = driver->binding->Close();
    // NDIS detaches a binding whose close failed only after this handler
    // returns; until then its frames still reach the instance.
    if (*status != NDIS_STATUS_SUCCESS)
        driver->refusedCloses.push_back(driver->binding);
    driver->binding.reset();
}

void StoreCount(std::uint32_t* outCount, std::uint32_t value) {
    if (outCount != nullptr)
        *outCount = value;
}

std::optional<std::uint32_t> InputWord(const std::uint8_t* in, std::uint32_t inLength) {
    if (in == nullptr || inLength < 4)
        return std::nullopt;
    return LoadLe32(in);
}

// The adapter name of CTL_OPEN_ADAPTER: UTF-16 units up to the first
// terminator, never past the input's end.
std::u16string InputName(const std::uint8_t* in, std::uint32_t inLength) {
    std::u16string name;
    if (in == nullptr)
        return name;
    for (std::uint32_t i = 0; i + 1 < inLength; i += 2) {
        const char16_t unit = LoadLe16(in + i);
        if (unit == 0)
            break;
        name.push_back(unit);
    }
    return name;
}

std::uint32_t OpenAdapter(DriverState& driver, const std::uint8_t* in, std::uint32_t inLength) {
    driver.resumePending.store(0);
    std::lock_guard lock(driver.bindingMutex);
    if (driver.binding) {
        SetLastError(kErrorAlreadyInitialized);
        return 0;
    }
    if (driver.tearingDown || inLength == 0)
        return 0;
    AdapterEntry* adapter = FindAdapter(driver.adapters, InputName(in, inLength));
    if (adapter == nullptr)
        return 0;
    Result<std::shared_ptr<OpenInstance>> instance = OpenInstance::Open(driver.protocol, *adapter);
    if (!instance)
        return 0;
    driver.binding = std::move(*instance);
    return 1;
}

std::uint32_t CloseAdapter(DriverState& driver) {
    std::lock_guard lock(driver.bindingMutex);
    if (!driver.binding)
        return 0;
    const NdisStatus status = driver.binding->Close();
    if (status != NDIS_STATUS_SUCCESS)
        driver.refusedCloses.push_back(driver.binding);
    driver.binding.reset();
    return status == NDIS_STATUS_SUCCESS ? 1 : 0;
}

// CTL_SET_OID and CTL_QUERY_OID on an OidRecord. When the caller gave two
// buffers the record is taken from the input and the request works on the
// output, which then holds the result.
std::uint32_t ObjectRequest(OpenInstance& binding, std::uint32_t code, const std::uint8_t* in,
                            std::uint32_t inLength, std::uint8_t* out, std::uint32_t outLength,
                            std::uint32_t* outCount) {
    if (in == nullptr || out == nullptr || inLength != outLength ||
        inLength < kOidRecordHeaderSize) {
        StoreCount(outCount, 0);
        return 0;
    }
    const std::uint32_t length = LoadLe32(in + 4);
    if (static_cast<std::uint64_t>(length) + kOidRecordSlack > inLength) {
        StoreCount(outCount, 0);
        return 0;
    }
    if (in != out)
        std::memmove(out, in, inLength);
    const NdisOid oid = LoadLe32(out);
    const NdisRequestType type =
        code == CTL_SET_OID ? NdisRequestType::SetInformation : NdisRequestType::QueryInformation;
    const OpenInstance::RequestOutcome outcome =
        binding.Request(type, oid, out + kOidRecordHeaderSize, length);
    if (outcome.status != NDIS_STATUS_SUCCESS) {
        StoreCount(outCount, 0);
        StoreLe32(out + 4, outcome.status);
        return 0;
    }
    StoreCount(outCount, std::min(outcome.bytes, length));
    return 1;
}

std::uint32_t Dispatch(DriverState& driver, std::uint32_t openContext, std::uint32_t code,
                       const std::uint8_t* in, std::uint32_t inLength, std::uint8_t* out,
                       std::uint32_t outLength, std::uint32_t* outCount) {
    if (in == nullptr)
        inLength = 0;
    if (out == nullptr)
        outLength = 0;

    // After a resume, reads find nothing until the adapter is opened again.
    if (driver.resumePending.load() != 0 && code == CTL_READ_RECORDS) {
        Sleep(kResumeReadDelayMs);
        StoreCount(outCount, 0);
        return 1;
    }
    if (openContext != kOpenContext) {
        StoreCount(outCount, 0);
        return 0;
    }
    std::shared_ptr<OpenInstance> binding;
    if (code != CTL_OPEN_ADAPTER && code != CTL_GET_ADAPTER_NAMES) {
        binding = driver.CurrentBinding();
        if (!binding)
            return 0;
    }

    switch (code) {
    case CTL_SET_MIN_TO_COPY: {
        const std::optional<std::uint32_t> bytes = InputWord(in, inLength);
        if (!bytes) {
            StoreCount(outCount, 0);
            return 0;
        }
        binding->Ring().SetMinToCopy(*bytes);
        StoreCount(outCount, 0);
        return 1;
    }
    case CTL_GET_EVENT_NAME: {
        if (outLength < kEventNameOutputBytes) {
            StoreCount(outCount, 0);
            return 0;
        }
        const std::u16string_view name(kReadEventName);
        for (std::size_t i = 0; i <= name.size(); ++i)
            StoreLe16(out + 2 * i, i < name.size() ? name[i] : 0);
        StoreCount(outCount, kEventNameCharacters);
        return 1;
    }
    case CTL_SET_READ_TIMEOUT: {
        const std::optional<std::uint32_t> ms = InputWord(in, inLength);
        if (!ms) {
            StoreCount(outCount, 0);
            return 0;
        }
        binding->Ring().SetReadTimeout(*ms);
        StoreCount(outCount, *ms);
        return 1;
    }
    case CTL_NOP:
        return 1;
    case CTL_OPEN_ADAPTER:
        return OpenAdapter(driver, in, inLength);
    case CTL_CLOSE_ADAPTER:
        binding.reset();
        return CloseAdapter(driver);
    case CTL_SET_FILTER:
        if (!binding->Ring().SetProgram({in, inLength}))
            return 0;
        StoreCount(outCount, inLength);
        return 1;
    case CTL_READ_RECORDS: {
        const std::optional<std::uint32_t> copied = binding->Ring().Read(out, outLength);
        StoreCount(outCount, copied.value_or(0));
        return copied ? 1 : 0;
    }
    case CTL_SEND_FRAME: {
        const NdisStatus status = binding->Send({in, inLength});
        if (status == NDIS_STATUS_RESOURCES)
            StoreCount(outCount, 0);
        return status == NDIS_STATUS_SUCCESS ? 1 : 0;
    }
    case CTL_GET_ADAPTER_NAMES: {
        // The output length is in bytes; the list is written in 16-bit units
        // through byte stores, so an odd or unaligned buffer is fine too.
        // The list never needs more than every entry at its longest.
        const std::uint32_t longest =
            static_cast<std::uint32_t>(driver.adapters.size()) *
                (AdapterEntry::kNameUnits + AdapterEntry::kDescriptionUnits) +
            1;
        const std::uint32_t capacity = std::min(outLength / 2, longest);
        std::u16string list(capacity, u'\0');
        const std::uint32_t written = WriteAdapterNames(driver.adapters, list.data(), capacity);
        const std::uint32_t units = std::min(capacity, written + 1);
        for (std::uint32_t i = 0; i < units; ++i)
            StoreLe16(out + 2 * i, list[i]);
        StoreCount(outCount, written);
        return 1;
    }
    case CTL_RESET_ADAPTER:
        return binding->Reset() == NDIS_STATUS_SUCCESS ? 1 : 0;
    case CTL_SET_OID:
    case CTL_QUERY_OID:
        return ObjectRequest(*binding, code, in, inLength, out, outLength, outCount);
    case CTL_SET_BUFFER_SIZE: {
        const std::optional<std::uint32_t> size = InputWord(in, inLength);
        if (!size) {
            StoreCount(outCount, 0);
            return 0;
        }
        if (!binding->Ring().SetBufferSize(*size))
            return 0;
        StoreCount(outCount, *size);
        return 1;
    }
    case CTL_SET_NOTIFY_WINDOW: {
        const std::optional<std::uint32_t> window = InputWord(in, inLength);
        if (!window) {
            StoreCount(outCount, 0);
            return 0;
        }
        driver.notifyWindow.store(*window);
        return 1;
    }
    case CTL_GET_DROP_COUNT: {
        if (outLength < kDropCountOutputBytes) {
            StoreCount(outCount, 0);
            return 0;
        }
        StoreLe32(out, binding->Ring().RefusedFrames());
        StoreCount(outCount, kDropCountOutputBytes);
        return 1;
    }
    case CTL_SHARE_RING: {
        int ringFile = -1;
        int readerFile = -1;
        if (outLength < kShareRingOutputBytes || driver.resumePending.load() != 0 ||
            !binding->Ring().Share(ringFile, readerFile)) {
            StoreCount(outCount, 0);
            return 0;
        }
        StoreLe32(out, static_cast<std::uint32_t>(ringFile));
        StoreLe32(out + 4, static_cast<std::uint32_t>(readerFile));
        StoreCount(outCount, kShareRingOutputBytes);
        return 1;
    }
    case CTL_CLEAR_NOTIFY_WINDOW: {
        std::lock_guard lock(driver.windowLock);
        driver.notifyWindow.store(0);
        return 1;
    }
    default:
        StoreCount(outCount, 0);
        return 0;
    }
}

} // namespace

void SetNoticeInterval(std::chrono::milliseconds interval) {
    gNoticeIntervalMs.store(interval.count());
}

std::uint64_t NoticeLooks() {
    return gNoticeLooks.load(std::memory_order_acquire);
}

std::uint32_t WaitingReads() {
    const std::shared_ptr<DriverState> driver = CurrentDriver();
    if (!driver)
        return 0;
    const std::shared_ptr<OpenInstance> binding = driver->CurrentBinding();
    return binding ? binding->Ring().WaitingReads() : 0;
}

std::uint32_t Driver::Init(const char16_t*) {
    // The driver starts only while the application's event exists.
    SetLastError(0);
    {
        EventHandle running = Event::Create(false, false, kApplicationEventName);
        if (!running || GetLastError() != kErrorAlreadyExists)
            return 0;
    }

    std::lock_guard lock(gDriverMutex);
    if (gDriver)
        return 0;
    std::shared_ptr<DriverState> state(new (std::nothrow) DriverState);
    if (!state)
        return 0;

    const NdisProtocolCharacteristics characteristics = Characteristics();
    NdisStatus status = NDIS_STATUS_FAILURE;
    NdisRegisterProtocol(&status, &state->protocol, &characteristics,
                         sizeof(NdisProtocolCharacteristics));
    if (status != NDIS_STATUS_SUCCESS)
        return 0;

    // From here on a failure must deregister the protocol again.
    const auto fail = [&] {
        const std::uint32_t error = GetLastError();
        NdisDeregisterProtocol(&status, state->protocol);
        SetLastError(error);
        return 0u;
    };
    try {
        Result<AdapterList> adapters = BuildAdapterList();
        if (!adapters)
            return fail();
        state->adapters = std::move(*adapters);
        state->StartNotifier();
    } catch (const std::exception&) {
        // No memory for an adapter entry, or no thread for the notices.
        SetLastError(kErrorNotEnoughMemory);
        return fail();
    }
    gDriver = std::move(state);
    return kDeviceContext;
}

std::uint32_t Driver::Deinit(std::uint32_t) {
    std::shared_ptr<DriverState> driver = CurrentDriver();
    if (!driver)
        return 1;
    {
        std::lock_guard lock(driver->bindingMutex);
        driver->tearingDown = true;
    }
    (void)CloseAdapter(*driver);
    // The adapter entries go with the state once the last control code that
    // may still be reading them has returned.
    // Deregistering ends any binding NDIS still knows through the unbind
    // handler, which finds the driver through gDriver: clear it afterwards.
    NdisStatus status = NDIS_STATUS_SUCCESS;
    NdisDeregisterProtocol(&status, driver->protocol);
    {
        std::lock_guard lock(driver->bindingMutex);
        driver->refusedCloses.clear();
    }
    driver->StopNotifier();
    std::lock_guard lock(gDriverMutex);
    if (gDriver == driver)
        gDriver.reset();
    return 1;
}

std::uint32_t Driver::Open(std::uint32_t deviceContext) {
    std::shared_ptr<DriverState> driver = CurrentDriver();
    if (!driver || deviceContext != kDeviceContext || driver->CurrentBinding())
        return kRefusedOpenContext;
    return kOpenContext;
}

std::uint32_t Driver::Close(std::uint32_t openContext) {
    return openContext == kOpenContext ? 1 : 0;
}

std::uint32_t Driver::IoControl(std::uint32_t openContext, std::uint32_t code,
                                const std::uint8_t* in, std::uint32_t inLength, std::uint8_t* out,
                                std::uint32_t outLength, std::uint32_t* outCount) {
    std::shared_ptr<DriverState> driver = CurrentDriver();
    if (!driver) {
        StoreCount(outCount, 0);
        return 0;
    }
    return Dispatch(*driver, openContext, code, in, inLength, out, outLength, outCount);
}

void Driver::PowerUp(std::uint32_t) {
    if (std::shared_ptr<DriverState> driver = CurrentDriver()) {
        if (driver->powerDownSeen.load() != 0) {
            driver->resumePending.store(1);
            // Reads find nothing now until the adapter is opened again; a
            // reader elsewhere learns it from the driver's reads too.
            if (const std::shared_ptr<OpenInstance> binding = driver->CurrentBinding())
                binding->Ring().EndSharing();
        }
    }
}

void Driver::PowerDown(std::uint32_t) {
    if (std::shared_ptr<DriverState> driver = CurrentDriver()) {
        driver->powerDownSeen.store(1);
        driver->resumePending.store(0);
        driver->resumeNotified.store(0);
    }
}

} // namespace quillet::driver
