#include "devhost/host_server.h"

#include "abi/control_codes.h"
#include "base/bytes.h"
#include "devhost/control_limits.h"
#include "devhost/peer_check.h"
#include "hostwire/host_protocol.h"
#include "hostwire/host_socket.h"
#include "platform/devmgr/device_manager.h"
#include "platform/devmgr/power_events.h"
#include "platform/kernel/error_codes.h"
#include "platform/kernel/event.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/text.h"
#include "platform/kernel/window_messages.h"
#include "platform/registry/registry.h"
#include "quillutl/driver_names.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <shared_mutex>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillet::devhost {

namespace wire = devmgr::wire;
using wire::Fd;

namespace {

// The only driver the host loads, as a client names it after resolving the
// registration's "Dll" value, and its entry point prefix.
constexpr char kDriverFileName[] = "libquilldrv.so";
constexpr char kDriverPrefix[] = "QLT";
constexpr std::uint32_t kDriverId = 1;
constexpr std::size_t kMaxLanesPerSession = 16;
constexpr std::size_t kMaxSessions = 64;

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

struct HostFile {
    std::unique_ptr<devmgr::DeviceFile> file;
    bool refused = false; // the driver refused the open: a binding existed
};

struct LaneState {
    Fd socket;
    wire::SharedMemory bulk;
    std::thread thread;
};

} // namespace

struct Session {
    std::uint64_t id = 0;
    PeerCredentials peer;
    std::string program;
    Fd primary;
    std::mutex sendMutex; // the primary connection's notices

    std::mutex mutex;
    std::map<std::uint32_t, std::shared_ptr<HostFile>> files;
    std::uint32_t nextFile = 1;
    bool initialised = false;
    bool closing = false;
    std::vector<std::unique_ptr<LaneState>> lanes;
    // Client window -> the host's stand-in that the driver posts to.
    std::map<std::uint32_t, std::unique_ptr<MessageWindow>> windows;

    [[nodiscard]] std::string Describe() const {
        return "process " + std::to_string(peer.pid) + " (" + program + ")";
    }
};

class HostServer::Impl {
public:
    explicit Impl(HostConfig config) : config_(std::move(config)) {
        stop_ = Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    }

    void Serve(int listenSocket);
    void Stop() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(stop_.get(), &one, sizeof one);
    }
    void AdaptersChanged();

private:
    void RunSession(std::shared_ptr<Session> session);
    void ReceiveLanes(const std::shared_ptr<Session>& session);
    void RunLane(std::shared_ptr<Session> session, LaneState* lane);
    wire::Reply Dispatch(Session& session, LaneState& lane, const wire::Call& call);
    wire::Reply Init(Session& session, const wire::Call& call);
    wire::Reply Deinit(Session& session);
    wire::Reply Open(Session& session);
    wire::Reply IoControl(Session& session, LaneState& lane, const wire::Call& call);
    void EndSession(Session& session);
    void ReleaseBinding(Session& session);
    void ReleaseDevice();
    void RefreshIfWanted();
    std::uint32_t NotifyWindowFor(Session& session, std::uint32_t clientWindow);

    HostConfig config_;
    Fd stop_;

    std::mutex sessionsMutex_;
    std::map<std::uint64_t, std::shared_ptr<Session>> sessions_;
    std::map<std::uint64_t, std::thread> sessionThreads_;
    std::vector<std::uint64_t> ended_;
    std::uint64_t nextSession_ = 1;

    // Calls into the driver hold this shared; re-reading the adapter list holds it alone.
    std::shared_mutex driverCalls_;
    // The one device and who holds its binding.
    std::mutex deviceMutex_;
    std::uint32_t device_ = 0;
    std::size_t users_ = 0;
    EventHandle applicationEvent_;
    std::unique_ptr<devmgr::DeviceFile> ownFile_; // lists adapters while a binding is held
    std::weak_ptr<Session> holder_;
    std::uint32_t holderFile_ = 0;
    bool refreshWanted_ = false;
};

HostServer::HostServer(HostConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}
HostServer::~HostServer() = default;
void HostServer::Serve(int listenSocket) {
    impl_->Serve(listenSocket);
}
void HostServer::Stop() {
    impl_->Stop();
}
void HostServer::AdaptersChanged() {
    impl_->AdaptersChanged();
}

void HostServer::Impl::Serve(int listenSocket) {
    for (;;) {
        pollfd fds[2] = {{listenSocket, POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[1].revents != 0)
            break;
        {
            // Threads of sessions that ended are joined here.
            std::vector<std::thread> done;
            {
                std::lock_guard lock(sessionsMutex_);
                for (std::uint64_t id : ended_) {
                    auto it = sessionThreads_.find(id);
                    if (it != sessionThreads_.end()) {
                        done.push_back(std::move(it->second));
                        sessionThreads_.erase(it);
                    }
                }
                ended_.clear();
            }
            for (auto& t : done)
                t.join();
        }
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        Fd client(::accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.valid())
            continue;
        auto peer = ReadPeerCredentials(client.get());
        if (!peer)
            continue;
        auto session = std::make_shared<Session>();
        session->peer = *peer;
        session->program = ProgramName(peer->pid);
        session->primary = std::move(client);
        std::lock_guard lock(sessionsMutex_);
        if (sessions_.size() >= kMaxSessions) {
            Log("too many clients; refused " + session->Describe());
            continue;
        }
        session->id = nextSession_++;
        sessions_[session->id] = session;
        sessionThreads_[session->id] = std::thread([this, session] { RunSession(session); });
    }
    // Ending: every session's connection is shut, so their threads end.
    std::map<std::uint64_t, std::thread> threads;
    {
        std::lock_guard lock(sessionsMutex_);
        for (auto& [id, session] : sessions_)
            ::shutdown(session->primary.get(), SHUT_RDWR);
        threads = std::move(sessionThreads_);
    }
    for (auto& [id, thread] : threads)
        thread.join();
}

void HostServer::Impl::RunSession(std::shared_ptr<Session> session) {
    std::vector<std::uint8_t> packet;
    packet.reserve(wire::kMaxMessageBytes + 1);
    const int fd = session->primary.get();
    wire::Message message;
    const bool allowed = PeerAllowed(session->peer, config_.group, ::geteuid());
    if (wire::ReceivePacket(fd, packet, nullptr, nullptr) > 0 &&
        wire::Decode(packet, message) == wire::DecodeError::None &&
        message.header.type == wire::MessageType::Hello) {
        wire::HelloReply reply;
        reply.hostPid = static_cast<std::uint32_t>(::getpid());
        if (!allowed) {
            reply.status = kErrorAccessDenied;
            reply.text = RefusalText(session->peer, config_.groupName);
            Log("refused " + session->Describe() + ": " + reply.text);
        } else {
            reply.text = ToUtf8(driver::kApplicationEventName);
            Log("serving " + session->Describe() + ", uid " + std::to_string(session->peer.uid));
        }
        bool sent = false;
        {
            std::lock_guard lock(session->sendMutex);
            sent = wire::SendPacket(fd, wire::Encode(message.header.sequence, reply));
        }
        if (sent && allowed)
            ReceiveLanes(session);
    }
    EndSession(*session);
    std::lock_guard lock(sessionsMutex_);
    sessions_.erase(session->id);
    ended_.push_back(session->id);
}

// AddLane messages until the client goes or breaks the protocol.
void HostServer::Impl::ReceiveLanes(const std::shared_ptr<Session>& session) {
    std::vector<std::uint8_t> packet;
    packet.reserve(wire::kMaxMessageBytes + 1);
    for (;;) {
        std::vector<Fd> fds;
        bool truncated = false;
        wire::Message message;
        if (wire::ReceivePacket(session->primary.get(), packet, &fds, &truncated) <= 0 || truncated)
            return;
        if (wire::Decode(packet, message) != wire::DecodeError::None ||
            message.header.type != wire::MessageType::AddLane || fds.size() != 2 ||
            message.addLane.bulkBytes != wire::kLaneBulkBytes)
            return;
        auto lane = std::make_unique<LaneState>();
        lane->socket = std::move(fds[0]);
        lane->bulk = wire::SharedMemory::Adopt(std::move(fds[1]), wire::kLaneBulkBytes);
        if (!lane->bulk.valid())
            return;
        std::lock_guard state(session->mutex);
        if (session->closing)
            return;
        // Lanes beyond the limit are closed at once: that client's call on
        // one fails, the rest of the client goes on.
        if (session->lanes.size() >= kMaxLanesPerSession)
            continue;
        LaneState* raw = lane.get();
        lane->thread = std::thread([this, session, raw] { RunLane(session, raw); });
        session->lanes.push_back(std::move(lane));
    }
}

void HostServer::Impl::RunLane(std::shared_ptr<Session> session, LaneState* lane) {
    std::vector<std::uint8_t> packet;
    packet.reserve(wire::kMaxMessageBytes + 1);
    for (;;) {
        bool truncated = false;
        if (wire::ReceivePacket(lane->socket.get(), packet, nullptr, &truncated) <= 0 || truncated)
            break;
        wire::Message message;
        if (wire::Decode(packet, message) != wire::DecodeError::None ||
            message.header.type != wire::MessageType::Call)
            break;
        wire::Reply reply;
        {
            std::shared_lock calls(driverCalls_);
            reply = Dispatch(*session, *lane, message.call);
        }
        RefreshIfWanted();
        if (!wire::SendPacket(lane->socket.get(), wire::Encode(message.header.sequence, reply)))
            break;
    }
    ::shutdown(lane->socket.get(), SHUT_RDWR);
}

wire::Reply HostServer::Impl::Dispatch(Session& session, LaneState& lane, const wire::Call& call) {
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
    if (call.a != kDriverId) {
        reply.lastError = kErrorInvalidHandle;
        return reply;
    }
    switch (call.operation) {
    case wire::Operation::Init:
        return Init(session, call);
    case wire::Operation::Deinit:
        return Deinit(session);
    case wire::Operation::Open:
        return Open(session);
    case wire::Operation::Close: {
        std::shared_ptr<HostFile> file;
        {
            std::lock_guard lock(session.mutex);
            auto it = session.files.find(call.b);
            if (it == session.files.end())
                return reply;
            file = std::move(it->second);
            session.files.erase(it);
        }
        reply.result = file->refused ? 0 : 1;
        return reply;
    }
    case wire::Operation::IoControl:
        return IoControl(session, lane, call);
    case wire::Operation::Read:
    case wire::Operation::Write: {
        std::shared_ptr<HostFile> file;
        {
            std::lock_guard lock(session.mutex);
            auto it = session.files.find(call.b);
            if (it != session.files.end())
                file = it->second;
        }
        if (!file)
            return reply;
        if (call.operation == wire::Operation::Read) {
            const std::uint32_t count = std::min<std::uint32_t>(call.e, wire::kLaneBulkBytes);
            std::vector<std::uint8_t> out(count);
            reply.result = file->file->Read(out.data(), count);
            if (count > 0)
                std::memcpy(lane.bulk.data(), out.data(), count);
            reply.outBytes = count;
        } else {
            const std::uint32_t count = std::min<std::uint32_t>(call.d, wire::kLaneBulkBytes);
            std::vector<std::uint8_t> in(lane.bulk.data(), lane.bulk.data() + count);
            reply.result = file->file->Write(in.data(), count);
        }
        return reply;
    }
    case wire::Operation::PowerUp:
    case wire::Operation::PowerDown: {
        bool initialised = false;
        {
            std::lock_guard lock(session.mutex);
            initialised = session.initialised;
        }
        if (initialised) {
            if (call.operation == wire::Operation::PowerUp)
                devmgr::NotifyResume();
            else
                devmgr::NotifySuspend();
        }
        reply.result = 1;
        return reply;
    }
    default:
        return reply;
    }
}

wire::Reply HostServer::Impl::Init(Session& session, const wire::Call& call) {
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
    if (device_ == 0) {
        applicationEvent_ = Event::Create(false, false, driver::kApplicationEventName);
        if (!RegisterDriver()) {
            reply.lastError = kErrorRegistryCorrupt;
            return reply;
        }
        SetLastErrorText({});
        auto handle = devmgr::ActivateDevice(kDriverBuiltInKey);
        if (!handle) {
            applicationEvent_.reset();
            reply.lastError = handle.ErrorCode();
            reply.text = GetLastErrorText();
            Log("the capture driver did not start (error " + std::to_string(handle.ErrorCode()) +
                ")");
            return reply;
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
void HostServer::Impl::ReleaseDevice() {
    if (--users_ != 0)
        return;
    ownFile_.reset();
    (void)devmgr::DeactivateDevice(device_);
    device_ = 0;
    applicationEvent_.reset();
    holder_.reset();
    holderFile_ = 0;
    refreshWanted_ = false;
    Log("capture driver stopped");
}

wire::Reply HostServer::Impl::Deinit(Session& session) {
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

wire::Reply HostServer::Impl::Open(Session& session) {
    wire::Reply reply;
    std::lock_guard state(session.mutex);
    if (!session.initialised || session.closing)
        return reply;
    SetLastError(kErrorSuccess);
    auto file = devmgr::CreateDeviceFile(kDriverDeviceName);
    if (!file) {
        reply.lastError = file.ErrorCode();
        return reply;
    }
    auto host = std::make_shared<HostFile>();
    host->refused = file.Value()->openContext() == driver::kRefusedOpenContext;
    reply.count = file.Value()->openContext();
    host->file = std::move(file.Value());
    std::uint32_t id = session.nextFile++;
    if (id == 0 || id == driver::kRefusedOpenContext)
        id = session.nextFile++;
    session.files[id] = std::move(host);
    reply.result = id;
    return reply;
}

std::uint32_t HostServer::Impl::NotifyWindowFor(Session& session, std::uint32_t clientWindow) {
    std::lock_guard state(session.mutex);
    auto& window = session.windows[clientWindow];
    if (!window) {
        // The driver's notification thread posts to this stand-in; its
        // wake-up passes each message on to the client's own window.
        Session* s = &session;
        auto own = std::make_shared<std::atomic<WindowHandle>>(0);
        window = std::make_unique<MessageWindow>([s, clientWindow, own] {
            const WindowHandle handle = own->load();
            if (handle == 0)
                return;
            for (const WindowMessage& m : TakeMessages(handle)) {
                std::lock_guard lock(s->sendMutex);
                (void)wire::SendPacket(s->primary.get(),
                                       wire::Encode(0, wire::Notice{clientWindow, m.message}));
            }
        });
        own->store(window->handle());
    }
    return window->handle();
}

wire::Reply HostServer::Impl::IoControl(Session& session, LaneState& lane, const wire::Call& call) {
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
    reply.count = count;

    std::shared_ptr<HostFile> file;
    {
        std::lock_guard state(session.mutex);
        auto it = session.files.find(call.b);
        if (it != session.files.end())
            file = it->second;
    }
    const auto limits = LimitsOf(code);
    if (!file || !limits || !WithinLimits(*limits, inLength, outLength)) {
        // As the driver answers codes it does not know: count 0, result 0.
        reply.count = 0;
        reply.lastError = !file ? kErrorInvalidHandle : kErrorInvalidParameter;
        return reply;
    }

    // The input is the host's own copy: the client can change its memory
    // file at any moment, and the driver must see one consistent request.
    std::vector<std::uint8_t> in(lane.bulk.data(), lane.bulk.data() + inLength);
    if (code == driver::CTL_SET_BUFFER_SIZE && inLength >= 4 &&
        LoadLe32(in.data()) > kMaxRingBytes) {
        reply.lastError = kErrorNotEnoughMemory;
        return reply;
    }
    if (code == driver::CTL_SET_NOTIFY_WINDOW && inLength >= 4)
        StoreLe32(in.data(), NotifyWindowFor(session, LoadLe32(in.data())));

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
        outPointer = direct ? lane.bulk.data() : out.data();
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
            std::memcpy(lane.bulk.data(), out.data(), outLength);
            reply.outBytes = outLength;
        }
    }

    if (code == driver::CTL_OPEN_ADAPTER) {
        std::lock_guard lock(deviceMutex_);
        if (reply.result != 0) {
            std::shared_ptr<Session> self;
            {
                std::lock_guard sessions(sessionsMutex_);
                auto it = sessions_.find(session.id);
                if (it != sessions_.end())
                    self = it->second;
            }
            holder_ = self;
            holderFile_ = call.b;
            Log(session.Describe() + " holds the binding");
        } else if (auto holder = holder_.lock(); holder && holder.get() != &session) {
            reply.lastError = kErrorAlreadyInitialized;
            reply.text = "the capture driver is in use by " + holder->Describe();
        }
    } else if (code == driver::CTL_CLOSE_ADAPTER) {
        std::lock_guard lock(deviceMutex_);
        if (holder_.lock().get() == &session && holderFile_ == call.b) {
            holder_.reset();
            holderFile_ = 0;
        }
    }
    return reply;
}

void HostServer::Impl::ReleaseBinding(Session& session) {
    std::shared_ptr<HostFile> file;
    {
        std::lock_guard lock(deviceMutex_);
        if (holder_.lock().get() != &session)
            return;
        std::lock_guard state(session.mutex);
        auto it = session.files.find(holderFile_);
        if (it != session.files.end())
            file = it->second;
        holder_.reset();
        holderFile_ = 0;
    }
    if (file) {
        std::uint32_t count = 0;
        (void)file->file->DeviceIoControl(driver::CTL_CLOSE_ADAPTER, nullptr, 0, nullptr, 0,
                                          &count);
        Log("closed the binding " + session.Describe() + " left open");
    }
}

void HostServer::Impl::EndSession(Session& session) {
    {
        std::lock_guard state(session.mutex);
        session.closing = true;
    }
    // The binding first: a read waiting in the driver returns at once.
    {
        std::shared_lock calls(driverCalls_);
        ReleaseBinding(session);
    }
    std::vector<std::unique_ptr<LaneState>> lanes;
    {
        std::lock_guard state(session.mutex);
        for (auto& lane : session.lanes)
            ::shutdown(lane->socket.get(), SHUT_RDWR);
        lanes = std::move(session.lanes);
    }
    for (auto& lane : lanes)
        if (lane->thread.joinable())
            lane->thread.join();
    lanes.clear();
    {
        std::shared_lock calls(driverCalls_);
        std::map<std::uint32_t, std::shared_ptr<HostFile>> files;
        std::map<std::uint32_t, std::unique_ptr<MessageWindow>> windows;
        bool initialised = false;
        {
            std::lock_guard state(session.mutex);
            files = std::move(session.files);
            windows = std::move(session.windows);
            initialised = std::exchange(session.initialised, false);
        }
        files.clear();
        windows.clear();
        if (initialised) {
            std::lock_guard lock(deviceMutex_);
            ReleaseDevice();
        }
    }
    RefreshIfWanted();
    Log("ended " + session.Describe());
}

void HostServer::Impl::AdaptersChanged() {
    {
        std::lock_guard lock(deviceMutex_);
        if (device_ == 0)
            return; // the next activation reads the list afresh
        refreshWanted_ = true;
    }
    RefreshIfWanted();
}

void HostServer::Impl::RefreshIfWanted() {
    {
        std::lock_guard lock(deviceMutex_);
        if (!refreshWanted_ || device_ == 0 || holder_.lock())
            return;
    }
    std::unique_lock calls(driverCalls_);
    std::lock_guard lock(deviceMutex_);
    if (!refreshWanted_ || device_ == 0 || holder_.lock())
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
