#include "devhost/host_dispatch.h"

#include "abi/control_codes.h"
#include "abi/shared_ring.h"
#include "base/bytes.h"
#include "devhost/control_limits.h"
#include "devhost/control_policy.h"
#include "platform/devmgr/power_events.h"
#include "platform/kernel/error_codes.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/text.h"
#include "platform/registry/registry.h"
#include "quillutl/driver_names.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quillet::devhost {

namespace wire = devmgr::wire;

namespace {

// The only driver the host loads, as a client names it after resolving the
// registration's "Dll" value, and its entry point prefix.
constexpr char kDriverFileName[] = "libquilldrv.so";
constexpr char kDriverPrefix[] = "QLT";
constexpr std::uint32_t kDriverId = 1;

void Log(const std::string& text) {
    std::fprintf(stderr, "quillet-devhost: %s\n", text.c_str());
}

// Writes HKEY_LOCAL_MACHINE\"Drivers\BuiltIn\QLT" in the host's registry.
bool RegisterDriver() {
    auto key = registry::CreateKey(kDriverBuiltInKey);
    if (!key)
        return false;
    return key->SetValue(u"Dll", registry::ValueType::Sz, registry::SzBytes(u"quilldrv.dll"))
               .Ok() &&
           key->SetValue(u"Prefix", registry::ValueType::Sz, registry::SzBytes(u"QLT")).Ok() &&
           key->SetValue(u"Index", registry::ValueType::Dword, registry::DwordBytes(0)).Ok();
}

wire::Reply Refusal(std::uint32_t error, std::string text = {}) {
    wire::Reply reply;
    reply.lastError = error;
    reply.text = std::move(text);
    return reply;
}

} // namespace

DriverDispatch::DriverDispatch(DispatchConfig config) : config_(config) {}
DriverDispatch::~DriverDispatch() = default;

wire::Reply DriverDispatch::Run(ClientSession& session, std::span<std::uint8_t> bulk,
                                const wire::Call& call, std::vector<wire::Fd>& files) {
    wire::Reply reply;
    if (call.operation == wire::Operation::Load) {
        const std::string_view tail(call.tail);
        const std::size_t nul = tail.find('\0');
        const bool known = nul != std::string_view::npos &&
                           tail.substr(0, nul) == kDriverFileName &&
                           tail.substr(nul + 1) == kDriverPrefix;
        reply.result = known ? kDriverId : 0;
        reply.lastError = known ? 0 : kErrorModNotFound;
        return reply;
    }
    if (call.a != kDriverId)
        return Refusal(kErrorInvalidHandle);
    {
        std::shared_lock calls(driverCalls_);
        switch (call.operation) {
        case wire::Operation::Init:
            reply = Init(session, call);
            break;
        case wire::Operation::Deinit:
            reply = Deinit(session);
            break;
        case wire::Operation::Open:
            reply = Open(session);
            break;
        case wire::Operation::Close:
            reply = Close(session, call.b);
            break;
        case wire::Operation::IoControl:
            reply = IoControl(session, bulk, call);
            break;
        case wire::Operation::MapRing:
            reply = MapRing(session, call.b, files);
            break;
        case wire::Operation::Read:
        case wire::Operation::Write:
            reply = ReadOrWrite(session, bulk, call);
            break;
        case wire::Operation::PowerUp:
        case wire::Operation::PowerDown:
            // The host follows the machine's suspend and resume itself; a
            // member's word on it would stall everybody else's capture. Root
            // (a sleep hook, root's own window) speaks for the machine.
            if (session.root && Initialised(session)) {
                if (call.operation == wire::Operation::PowerUp)
                    devmgr::NotifyResume();
                else
                    devmgr::NotifySuspend();
            }
            reply.result = 1;
            break;
        default:
            break;
        }
    }
    RefreshIfWanted();
    return reply;
}

std::shared_ptr<HostFile> DriverDispatch::FileOf(ClientSession& session, std::uint32_t file) {
    std::lock_guard state(session.mutex);
    auto it = session.files.find(file);
    return it != session.files.end() ? it->second : nullptr;
}

bool DriverDispatch::Initialised(ClientSession& session) {
    std::lock_guard state(session.mutex);
    return session.initialised;
}

bool DriverDispatch::Holds(const ClientSession& session, std::uint32_t file) const {
    return holderSession_ == session.id && holderFile_ == file;
}

wire::Reply DriverDispatch::Init(ClientSession& session, const wire::Call& call) {
    wire::Reply reply;
    // The driver starts only while its application runs: here, while the
    // client says it holds the application's event in its own namespace.
    if ((call.b & wire::kInitHoldsEvent) == 0)
        return reply;
    std::lock_guard lock(deviceMutex_);
    std::lock_guard state(session.mutex);
    if (session.initialised) {
        reply.result = driver::kDeviceContext;
        return reply;
    }
    if (session.closing)
        return reply;
    if (device_ == 0) {
        applicationEvent_ = Event::Create(false, false, driver::kApplicationEventName);
        if (!RegisterDriver())
            return Refusal(kErrorRegistryCorrupt);
        SetLastErrorText({});
        auto handle = devmgr::ActivateDevice(kDriverBuiltInKey);
        if (!handle) {
            applicationEvent_.reset();
            Log("the capture driver did not start (error " + std::to_string(handle.ErrorCode()) +
                ")");
            return Refusal(handle.ErrorCode(), GetLastErrorText());
        }
        device_ = handle.Value();
        auto own = devmgr::CreateDeviceFile(kDriverDeviceName);
        if (own)
            ownFile_ = std::move(own.Value());
        Log("capture driver started");
    }
    ++users_;
    session.initialised = true;
    reply.result = driver::kDeviceContext;
    return reply;
}

// With deviceMutex_ held.
void DriverDispatch::ReleaseDevice() {
    if (--users_ != 0)
        return;
    ownFile_.reset();
    (void)devmgr::DeactivateDevice(device_);
    device_ = 0;
    applicationEvent_.reset();
    holderSession_ = 0;
    holderFile_ = 0;
    refreshWanted_ = false;
    Log("capture driver stopped");
}

wire::Reply DriverDispatch::Deinit(ClientSession& session) {
    wire::Reply reply;
    ReleaseBinding(session);
    std::lock_guard lock(deviceMutex_);
    {
        std::lock_guard state(session.mutex);
        if (!session.initialised)
            return reply;
        session.initialised = false;
    }
    ReleaseDevice();
    reply.result = 1;
    return reply;
}

wire::Reply DriverDispatch::Open(ClientSession& session) {
    wire::Reply reply;
    std::lock_guard state(session.mutex);
    if (!session.initialised || session.closing)
        return reply;
    if (session.files.size() >= kMaxFilesPerSession)
        return Refusal(kErrorTooManyOpenFiles);
    SetLastError(kErrorSuccess);
    auto file = devmgr::CreateDeviceFile(kDriverDeviceName);
    if (!file)
        return Refusal(file.ErrorCode());
    auto host = std::make_shared<HostFile>();
    host->refused = file.Value()->OpenContext() == driver::kRefusedOpenContext;
    reply.count = file.Value()->OpenContext();
    host->file = std::move(file.Value());
    std::uint32_t id = session.nextFile++;
    while (id == 0 || id == driver::kRefusedOpenContext || session.files.contains(id))
        id = session.nextFile++;
    session.files[id] = std::move(host);
    reply.result = id;
    return reply;
}

wire::Reply DriverDispatch::Close(ClientSession& session, std::uint32_t fileId) {
    wire::Reply reply;
    std::shared_ptr<HostFile> file;
    {
        std::lock_guard state(session.mutex);
        auto it = session.files.find(fileId);
        if (it == session.files.end())
            return reply;
        file = std::move(it->second);
        session.files.erase(it);
    }
    // Closing the device never closes the binding (as in the driver): the
    // holder's file stays the holder's until the session ends.
    reply.result = file->refused ? 0 : 1;
    return reply;
}

wire::Reply DriverDispatch::ReadOrWrite(ClientSession& session, std::span<std::uint8_t> bulk,
                                        const wire::Call& call) {
    wire::Reply reply;
    const std::shared_ptr<HostFile> file = FileOf(session, call.b);
    if (!file)
        return reply;
    if (call.operation == wire::Operation::Read) {
        const std::uint32_t count = std::min<std::uint32_t>(call.e, bulk.size());
        std::vector<std::uint8_t> out(count);
        reply.result = file->file->Read(out.data(), count);
        std::copy(out.begin(), out.end(), bulk.begin());
        reply.outBytes = count;
    } else {
        const std::uint32_t count = std::min<std::uint32_t>(call.d, bulk.size());
        std::vector<std::uint8_t> in(bulk.begin(), bulk.begin() + count);
        reply.result = file->file->Write(in.data(), count);
    }
    return reply;
}

std::unique_ptr<MessageWindow> DriverDispatch::StandIn(ClientSession& session,
                                                       std::uint32_t clientWindow) {
    // The driver's notification thread posts to this stand-in; its wake-up
    // passes each message on to the client's own window without waiting.
    ClientSession* s = &session;
    auto own = std::make_shared<std::atomic<WindowHandle>>(0);
    auto window = std::make_unique<MessageWindow>([s, clientWindow, own] {
        const WindowHandle handle = own->load();
        if (handle == 0)
            return;
        for (const WindowMessage& m : TakeMessages(handle))
            s->notify(clientWindow, m.message);
    });
    own->store(window->Handle());
    return window;
}

wire::Reply DriverDispatch::IoControl(ClientSession& session, std::span<std::uint8_t> bulk,
                                      const wire::Call& call) {
    wire::Reply reply;
    const std::uint32_t code = call.c;
    const bool wantsCount = (call.f & wire::kCallWantsCount) != 0;
    const bool hasInput = (call.f & wire::kCallHasInput) != 0;
    const bool hasOutput = (call.f & wire::kCallHasOutput) != 0;
    const std::uint32_t inLength = hasInput ? call.d : 0;
    const std::uint32_t outLength = hasOutput ? call.e : 0;
    std::uint32_t count = call.g;
    if (wantsCount)
        reply.flags |= wire::kReplyCountStored;
    // As the driver answers what it refuses: count 0, result 0.
    const auto refuse = [&reply](std::uint32_t error, std::string text = {}) {
        reply.lastError = error;
        reply.text = std::move(text);
        return reply;
    };

    const std::shared_ptr<HostFile> file = FileOf(session, call.b);
    const auto limits = LimitsOf(code);
    if (!file || !limits || !WithinLimits(*limits, inLength, outLength) || inLength > bulk.size() ||
        outLength > bulk.size())
        return refuse(!file ? kErrorInvalidHandle : kErrorInvalidParameter);

    // The input is the host's own copy: the client can change its memory
    // file at any moment, and the driver must see one consistent request.
    std::vector<std::uint8_t> in(bulk.begin(), bulk.begin() + inLength);
    if (!InputAllowed(code, in))
        return refuse(kErrorNotEnoughMemory);

    // Who may run it, and the count of binding calls while it runs.
    bool countsAsBindingCall = false;
    bool claimed = false; // this call made the session the binding's holder
    {
        std::unique_lock lock(deviceMutex_);
        CallerStanding standing;
        standing.holdsBinding = Holds(session, call.b);
        standing.otherHolds = Held() && !standing.holdsBinding;
        standing.sendsAllowed = config_.allowSend;
        switch (Judge(limits->use, standing)) {
        case Verdict::Run:
            break;
        case Verdict::InUse:
            return refuse(kErrorAlreadyInitialized,
                          "the capture driver is in use by " + holderDescription_);
        case Verdict::NoBinding:
            return refuse(0);
        case Verdict::SendRefused:
            return refuse(kErrorAccessDenied, "the driver host does not send frames for its "
                                              "clients (it was started without --allow-send)");
        }
        if (limits->use == ControlUse::Bind && !standing.holdsBinding) {
            // Calls of the last holder that are still on their way end first.
            bindingIdle_.wait(lock, [this] { return bindingCalls_ == 0 || Held(); });
            if (Held())
                return refuse(kErrorAlreadyInitialized,
                              "the capture driver is in use by " + holderDescription_);
            holderSession_ = session.id;
            holderFile_ = call.b;
            holderDescription_ = session.description;
            claimed = true;
        }
        if (limits->use != ControlUse::Names) {
            ++bindingCalls_;
            countsAsBindingCall = true;
        }
    }

    std::unique_ptr<MessageWindow> standIn;
    if (code == driver::CTL_SET_NOTIFY_WINDOW && inLength >= 4) {
        standIn = StandIn(session, LoadLe32(in.data()));
        StoreLe32(in.data(), standIn->Handle());
    }

    devmgr::DeviceFile* target = file->file.get();
    std::unique_lock<std::mutex> ownLock;
    if (code == driver::CTL_GET_ADAPTER_NAMES && file->refused) {
        // The list needs no binding; a client refused for the binding lists
        // through the host's own open.
        ownLock = std::unique_lock(deviceMutex_);
        if (ownFile_)
            target = ownFile_.get();
    }

    // Records go straight into the memory file; other outputs through a copy.
    const bool direct = code == driver::CTL_READ_RECORDS;
    std::vector<std::uint8_t> out(direct ? 0 : outLength, 0);
    std::uint8_t* outPointer = nullptr;
    if (hasOutput)
        outPointer = direct ? bulk.data() : out.data();
    SetLastError(kErrorSuccess);
    SetLastErrorText({});
    reply.result = target->DeviceIoControl(code, hasInput ? in.data() : nullptr, inLength,
                                           outPointer, outLength, wantsCount ? &count : nullptr)
                       ? 1
                       : 0;
    ownLock = {};
    reply.count = count;
    reply.lastError = GetLastError();
    reply.text = GetLastErrorText();
    if (hasOutput) {
        if (direct) {
            reply.outBytes = wantsCount ? std::min(count, outLength) : 0;
        } else if (outLength > 0) {
            std::copy(out.begin(), out.end(), bulk.begin());
            reply.outBytes = outLength;
        }
    }

    // The stand-in the driver now posts to replaces the file's last one; the
    // replaced one goes after the lock.
    std::unique_ptr<MessageWindow> replaced;
    if (reply.result != 0 && (standIn || code == driver::CTL_CLEAR_NOTIFY_WINDOW)) {
        std::lock_guard state(session.mutex);
        replaced = std::exchange(file->window, std::move(standIn));
    }

    if (countsAsBindingCall) {
        std::lock_guard lock(deviceMutex_);
        if (claimed && reply.result != 0)
            Log(session.description + " holds the binding");
        else if (claimed && Holds(session, call.b))
            holderSession_ = 0;
        // Whether or not the driver still had it (an adapter that went ends
        // the binding), the holder has none after its close.
        if (code == driver::CTL_CLOSE_ADAPTER && Holds(session, call.b))
            holderSession_ = 0;
        --bindingCalls_;
        bindingIdle_.notify_all();
    }
    return reply;
}

// The binding's ring, for its holder alone: the files go to no other
// session or file, whatever the call says.
wire::Reply DriverDispatch::MapRing(ClientSession& session, std::uint32_t fileId,
                                    std::vector<wire::Fd>& files) {
    const std::shared_ptr<HostFile> file = FileOf(session, fileId);
    if (!file)
        return Refusal(kErrorInvalidHandle);
    {
        std::lock_guard lock(deviceMutex_);
        CallerStanding standing;
        standing.holdsBinding = Holds(session, fileId);
        standing.otherHolds = Held() && !standing.holdsBinding;
        switch (Judge(ControlUse::Binding, standing)) {
        case Verdict::Run:
            break;
        case Verdict::InUse:
            return Refusal(kErrorAlreadyInitialized,
                           "the capture driver is in use by " + holderDescription_);
        default:
            return Refusal(0);
        }
        // Counted as a binding call: a next holder's binding waits for it,
        // so these files are always this holder's ring.
        ++bindingCalls_;
    }
    std::uint8_t out[driver::kShareRingOutputBytes] = {};
    std::uint32_t count = 0;
    const bool shared =
        file->file->DeviceIoControl(driver::CTL_SHARE_RING, nullptr, 0, out, sizeof out, &count) &&
        count == sizeof out;
    {
        std::lock_guard lock(deviceMutex_);
        --bindingCalls_;
        bindingIdle_.notify_all();
    }
    wire::Reply reply;
    if (!shared)
        return reply;
    files.emplace_back(static_cast<int>(LoadLe32(out)));
    files.emplace_back(static_cast<int>(LoadLe32(out + 4)));
    reply.result = 1;
    reply.flags = wire::kReplyFilesFollow;
    return reply;
}

void DriverDispatch::ReleaseBinding(ClientSession& session) {
    std::shared_ptr<HostFile> file;
    {
        std::lock_guard lock(deviceMutex_);
        if (holderSession_ != session.id || session.id == 0)
            return;
        file = FileOf(session, holderFile_);
        if (!file) {
            // The holder's file is gone (a Close keeps the binding): the
            // host's own file closes it; the driver has one binding.
            if (ownFile_) {
                std::uint32_t count = 0;
                (void)ownFile_->DeviceIoControl(driver::CTL_CLOSE_ADAPTER, nullptr, 0, nullptr, 0,
                                                &count);
            }
            holderSession_ = 0;
            bindingIdle_.notify_all();
            return;
        }
        ++bindingCalls_;
        holderSession_ = 0;
    }
    std::uint32_t count = 0;
    (void)file->file->DeviceIoControl(driver::CTL_CLOSE_ADAPTER, nullptr, 0, nullptr, 0, &count);
    Log("closed the binding " + session.description + " left open");
    std::lock_guard lock(deviceMutex_);
    --bindingCalls_;
    bindingIdle_.notify_all();
}

void DriverDispatch::EndSession(ClientSession& session) {
    {
        std::shared_lock calls(driverCalls_);
        ReleaseBinding(session);
        std::map<std::uint32_t, std::shared_ptr<HostFile>> files;
        bool initialised = false;
        {
            std::lock_guard state(session.mutex);
            session.closing = true;
            files = std::move(session.files);
            initialised = std::exchange(session.initialised, false);
        }
        files.clear();
        if (initialised) {
            std::lock_guard lock(deviceMutex_);
            ReleaseDevice();
        }
    }
    RefreshIfWanted();
}

void DriverDispatch::AdaptersChanged() {
    {
        std::lock_guard lock(deviceMutex_);
        if (device_ == 0)
            return; // the next activation reads the list afresh
        refreshWanted_ = true;
    }
    RefreshIfWanted();
}

void DriverDispatch::RefreshIfWanted() {
    {
        std::lock_guard lock(deviceMutex_);
        if (!refreshWanted_ || device_ == 0 || Held())
            return;
    }
    std::unique_lock calls(driverCalls_);
    std::lock_guard lock(deviceMutex_);
    if (!refreshWanted_ || device_ == 0 || Held())
        return;
    refreshWanted_ = false;
    ownFile_.reset();
    auto result = devmgr::ReinitializeDevice(device_);
    if (!result)
        Log("the capture driver could not read its adapters again (error " +
            std::to_string(result.ErrorCode()) + ")");
    auto own = devmgr::CreateDeviceFile(kDriverDeviceName);
    if (own)
        ownFile_ = std::move(own.Value());
}

} // namespace quillet::devhost
