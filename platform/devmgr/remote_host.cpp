#include "platform/devmgr/remote_host.h"

#include "abi/control_codes.h"
#include "abi/shared_ring.h"
#include "hostwire/host_protocol.h"
#include "hostwire/host_socket.h"
#include "hostwire/lane_doorbell.h"
#include "platform/devmgr/device_manager.h"
#include "platform/devmgr/refused_host_driver.h"
#include "platform/devmgr/shared_ring_reader.h"
#include "platform/kernel/error_codes.h"
#include "platform/kernel/event.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/text.h"
#include "platform/kernel/window_messages.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace quillet::devmgr {
namespace {

using wire::Fd;

// A host that has not answered a connection within this time is taken for
// stopped or hung.
constexpr std::chrono::seconds kAnswerTimeout{5};

// Socket send and receive timeouts: `seconds` 0 waits for ever.
void SetTimeouts(int socket, long sendSeconds, long receiveSeconds) {
    const timeval send{sendSeconds, 0};
    const timeval receive{receiveSeconds, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send);
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive);
}

// This program's name as /proc shows it, for the host's messages.
std::string OwnProgramName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

bool TimedOut(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT || error == EINPROGRESS;
}

// A socket pair to the host and the memory file both sides map: one call at
// a time, posted and answered through the memory file's doorbell (a record
// read costs a futex wake each way, no socket message); the socket's end
// tells that the host is gone.
struct Lane {
    Fd socket;
    wire::SharedMemory bulk;
    std::unique_ptr<wire::LaneDoorbell> doorbell;
    std::vector<std::uint8_t> packet;
    std::uint32_t sequence = 0;
};

// What a call hands to the host and gets back.
struct CallBuffers {
    const std::uint8_t* in = nullptr;
    std::uint32_t inLength = 0;
    std::uint8_t* out = nullptr;
    std::uint32_t outLength = 0;
};

std::string GroupName(gid_t gid) {
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->gr_name;
    return std::to_string(gid);
}

// The primary connection to one host, and its idle lanes.
class HostConnection : public std::enable_shared_from_this<HostConnection> {
public:
    // Connects and says hello; a host that does not answer within
    // kAnswerTimeout fails with ETIMEDOUT. A refusal is EACCES (not allowed)
    // or EBUSY (no room), with the host's reason in the last error text.
    static std::shared_ptr<HostConnection> Connect(const std::string& path, int& failure) {
        failure = 0;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.empty() || path.size() >= sizeof address.sun_path) {
            failure = ENAMETOOLONG;
            return nullptr;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        Fd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        if (!socket.Valid()) {
            failure = errno;
            return nullptr;
        }
        // A connect waits for room in the host's backlog at most as long as
        // the send timeout; the reply to Hello as long as the receive one.
        const long limit = static_cast<long>(kAnswerTimeout.count());
        SetTimeouts(socket.Get(), limit, limit);
        if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
            0) {
            failure = TimedOut(errno) ? ETIMEDOUT : errno;
            return nullptr;
        }
        auto connection = std::make_shared<HostConnection>();
        connection->primary_ = std::move(socket);
        wire::Hello hello;
        hello.program = OwnProgramName();
        if (!wire::SendPacket(connection->primary_.Get(), wire::Encode(0, hello))) {
            failure = errno == 0 ? EPIPE : TimedOut(errno) ? ETIMEDOUT : errno;
            return nullptr;
        }
        std::vector<std::uint8_t> packet;
        const ssize_t got =
            wire::ReceivePacket(connection->primary_.Get(), packet, nullptr, nullptr);
        wire::Message message;
        if (got < 0 && TimedOut(errno)) {
            failure = ETIMEDOUT;
            return nullptr;
        }
        if (got <= 0 || wire::Decode(packet, message) != wire::DecodeError::None ||
            message.header.type != wire::MessageType::HelloReply) {
            failure = EPROTO;
            return nullptr;
        }
        if (message.helloReply.status != 0) {
            failure = message.helloReply.status == kErrorAccessDenied ? EACCES : EBUSY;
            SetLastErrorText(message.helloReply.text);
            return nullptr;
        }
        // Notices wait for as long as the host runs; lanes are still handed
        // over within the limit.
        SetTimeouts(connection->primary_.Get(), limit, 0);
        connection->hostPid_ = message.helloReply.hostPid;
        connection->requiredEvent_ = FromUtf8(message.helloReply.text);
        connection->StartNoticeReader();
        return connection;
    }

    [[nodiscard]] bool Alive() const { return !gone_.load(); }
    [[nodiscard]] const std::u16string& RequiredEvent() const { return requiredEvent_; }

    // One call; nullopt when the host cannot be reached (last error 1167).
    // Files that come with the reply go to `files`.
    std::optional<wire::Reply> Call(const wire::Call& call, const CallBuffers& buffers,
                                    std::vector<Fd>* files = nullptr) {
        std::unique_ptr<Lane> lane = TakeLane();
        if (!lane) {
            SetLastError(kErrorDeviceNotConnected);
            return std::nullopt;
        }
        const std::uint32_t inLength =
            std::min<std::uint32_t>(buffers.inLength, wire::kLaneBulkBytes);
        if (buffers.in != nullptr && inLength > 0)
            std::memcpy(lane->bulk.data(), buffers.in, inLength);
        const std::uint32_t sequence = ++lane->sequence;
        wire::Message message;
        lane->doorbell->PostCall(wire::Encode(sequence, call), sequence);
        if (!lane->doorbell->WaitReply(sequence, lane->socket.Get(), lane->packet) ||
            wire::Decode(lane->packet, message) != wire::DecodeError::None ||
            message.header.type != wire::MessageType::Reply ||
            message.header.sequence != sequence) {
            // A lane out of step is dropped; the host ends its side with it.
            SetLastError(kErrorDeviceNotConnected);
            return std::nullopt;
        }
        if (buffers.out != nullptr && buffers.outLength > 0) {
            const std::uint32_t outLength =
                std::min<std::uint32_t>(buffers.outLength, wire::kLaneBulkBytes);
            // Only what the call wrote (a record read: its records).
            std::memcpy(buffers.out, lane->bulk.data(),
                        std::min(outLength, message.reply.outBytes));
        }
        if ((message.reply.flags & wire::kReplyFilesFollow) != 0 &&
            !TakeFiles(*lane, sequence, files)) {
            SetLastError(kErrorDeviceNotConnected);
            return std::nullopt;
        }
        ReturnLane(std::move(lane));
        return message.reply;
    }

private:
    // The files the host sent on the lane's socket ahead of reply `sequence`.
    static bool TakeFiles(Lane& lane, std::uint32_t sequence, std::vector<Fd>* files) {
        pollfd ready{lane.socket.Get(), POLLIN, 0};
        const int limit = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerTimeout).count());
        if (::poll(&ready, 1, limit) != 1)
            return false;
        std::vector<Fd> received;
        bool truncated = false;
        std::vector<std::uint8_t> packet;
        packet.reserve(wire::kMaxMessageBytes);
        wire::Message message;
        if (wire::ReceivePacket(lane.socket.Get(), packet, &received, &truncated) <= 0 ||
            truncated || wire::Decode(packet, message) != wire::DecodeError::None ||
            message.header.type != wire::MessageType::Reply || message.header.sequence != sequence)
            return false;
        if (files != nullptr)
            *files = std::move(received);
        return true;
    }

    std::unique_ptr<Lane> TakeLane() {
        {
            std::lock_guard lock(mutex_);
            if (gone_.load())
                return nullptr;
            if (!idle_.empty()) {
                auto lane = std::move(idle_.back());
                idle_.pop_back();
                return lane;
            }
        }
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return nullptr;
        auto lane = std::make_unique<Lane>();
        lane->socket = Fd(pair[0]);
        Fd theirs(pair[1]);
        wire::AddLane add;
        add.bulkBytes = wire::kLaneBulkBytes + wire::kLaneDoorbellBytes;
        lane->bulk = wire::SharedMemory::Create(add.bulkBytes);
        if (!lane->bulk.Valid())
            return nullptr;
        lane->doorbell = std::make_unique<wire::LaneDoorbell>(lane->bulk);
        lane->packet.reserve(wire::kMaxMessageBytes);
        const int fds[2] = {theirs.Get(), lane->bulk.Descriptor()};
        std::lock_guard lock(mutex_);
        if (!wire::SendPacket(primary_.Get(), wire::Encode(0, add), fds)) {
            gone_ = true;
            return nullptr;
        }
        return lane;
    }

    void ReturnLane(std::unique_ptr<Lane> lane) {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(lane));
    }

    // Resume notices for windows of this process; the end of the primary
    // connection means the host is gone.
    void StartNoticeReader() {
        const int fd = primary_.Get();
        std::thread([self = shared_from_this(), fd] {
            std::vector<std::uint8_t> packet;
            packet.reserve(wire::kMaxMessageBytes + 1);
            for (;;) {
                if (wire::ReceivePacket(fd, packet, nullptr, nullptr) <= 0)
                    break;
                wire::Message message;
                if (wire::Decode(packet, message) == wire::DecodeError::None &&
                    message.header.type == wire::MessageType::Notice)
                    PostMessage(message.notice.window, message.notice.message, 0, 0);
            }
            self->gone_ = true;
        }).detach();
    }

    Fd primary_;
    std::uint32_t hostPid_ = 0;
    std::u16string requiredEvent_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Lane>> idle_;
    std::atomic<bool> gone_{false};
};

wire::Call MakeCall(wire::Operation operation, std::uint32_t a = 0, std::uint32_t b = 0,
                    std::uint32_t c = 0, std::uint32_t d = 0, std::uint32_t e = 0,
                    std::uint32_t f = 0, std::uint32_t g = 0) {
    wire::Call call;
    call.operation = operation;
    call.a = a;
    call.b = b;
    call.c = c;
    call.d = d;
    call.e = e;
    call.f = f;
    call.g = g;
    return call;
}

void ReportReply(const wire::Reply& reply) {
    if (reply.lastError != 0)
        SetLastError(reply.lastError);
    if (!reply.text.empty())
        SetLastErrorText(reply.text);
}

class RemoteDriver final : public LoadedDriver {
public:
    RemoteDriver(std::shared_ptr<HostConnection> connection, std::uint32_t driver)
        : connection_(std::move(connection)), driver_(driver) {}

    std::uint32_t Init(const char16_t*) override {
        const std::u16string& event = connection_->RequiredEvent();
        const bool holds = !event.empty() && Event::Exists(event);
        return Simple(wire::Operation::Init, holds ? wire::kInitHoldsEvent : 0);
    }
    std::uint32_t Deinit(std::uint32_t device) override {
        return Simple(wire::Operation::Deinit, device);
    }
    std::uint32_t Open(std::uint32_t device, std::uint32_t access, std::uint32_t share) override {
        wire::Call call = MakeCall(wire::Operation::Open, driver_, device, access, share);
        const auto reply = connection_->Call(call, {});
        if (!reply)
            return 0;
        ReportReply(*reply);
        return reply->result;
    }
    std::uint32_t Close(std::uint32_t file) override {
        {
            std::lock_guard lock(ringsMutex_);
            rings_.erase(file);
        }
        return Simple(wire::Operation::Close, file);
    }
    std::uint32_t Read(std::uint32_t file, void* buffer, std::uint32_t count) override {
        wire::Call call = MakeCall(wire::Operation::Read, driver_, file, 0, 0, count);
        const auto reply =
            connection_->Call(call, {nullptr, 0, static_cast<std::uint8_t*>(buffer), count});
        return reply ? reply->result : 0;
    }
    std::uint32_t Write(std::uint32_t file, const void* buffer, std::uint32_t count) override {
        wire::Call call = MakeCall(wire::Operation::Write, driver_, file, 0, count);
        const auto reply =
            connection_->Call(call, {static_cast<const std::uint8_t*>(buffer), count, nullptr, 0});
        return reply ? reply->result : 0;
    }
    std::uint32_t IoControl(std::uint32_t file, std::uint32_t code, const std::uint8_t* in,
                            std::uint32_t inLength, std::uint8_t* out, std::uint32_t outLength,
                            std::uint32_t* outCount) override {
        std::uint32_t flags = 0;
        if (in != nullptr)
            flags |= wire::kCallHasInput;
        else
            inLength = 0;
        if (out != nullptr)
            flags |= wire::kCallHasOutput;
        else
            outLength = 0;
        if (outCount != nullptr)
            flags |= wire::kCallWantsCount;
        if (code == driver::CTL_READ_RECORDS && out != nullptr &&
            outLength >= driver::kMinimumReadBuffer) {
            if (const std::shared_ptr<SharedRingReader> ring = RingOf(file)) {
                const SharedRingReader::Outcome read = ring->Read(out, outLength);
                if (!read.ended) {
                    if (outCount != nullptr)
                        *outCount = read.bytes;
                    return 1;
                }
                // The host is done with that file: the driver answers now,
                // and a file of the new buffer is asked for when it comes.
                ForgetRing(file, false);
            }
        }
        // Larger buffers than a lane holds are refused (the host's table
        // allows less for every code); a read is merely asked for less.
        if (inLength > wire::kLaneBulkBytes) {
            SetLastError(kErrorInvalidParameter);
            return 0;
        }
        wire::Call call = MakeCall(wire::Operation::IoControl, driver_, file, code, inLength,
                                   std::min<std::uint32_t>(outLength, wire::kLaneBulkBytes), flags,
                                   outCount != nullptr ? *outCount : 0);
        const auto reply = connection_->Call(call, {in, inLength, out, call.e});
        if (!reply)
            return 0;
        ReportReply(*reply);
        if (outCount != nullptr && (reply->flags & wire::kReplyCountStored) != 0)
            *outCount = reply->count;
        // These give the binding a new buffer (or none): its ring is mapped
        // afresh at the next read.
        if (reply->result != 0 &&
            (code == driver::CTL_OPEN_ADAPTER || code == driver::CTL_CLOSE_ADAPTER ||
             code == driver::CTL_SET_BUFFER_SIZE || code == driver::CTL_SET_FILTER))
            ForgetRing(file, true);
        return reply->result;
    }
    bool InThisProcess() const override { return false; }
    void PowerUp(std::uint32_t device) override { Simple(wire::Operation::PowerUp, device); }
    void PowerDown(std::uint32_t device) override { Simple(wire::Operation::PowerDown, device); }

private:
    // The binding's ring mapped here, asked of the host once for each buffer.
    struct FileRing {
        std::shared_ptr<SharedRingReader> reader;
        bool asked = false;
    };

    std::shared_ptr<SharedRingReader> RingOf(std::uint32_t file) {
        {
            std::lock_guard lock(ringsMutex_);
            FileRing& ring = rings_[file];
            if (ring.reader || ring.asked)
                return ring.reader;
            ring.asked = true;
        }
        std::vector<Fd> files;
        const auto reply =
            connection_->Call(MakeCall(wire::Operation::MapRing, driver_, file), {}, &files);
        if (!reply || reply->result == 0 || files.size() != 2)
            return nullptr;
        std::shared_ptr<SharedRingReader> reader =
            SharedRingReader::Map(files[0].Release(), files[1].Release());
        if (reader)
            reader->EndWaitsOn(ReadEvent());
        std::lock_guard lock(ringsMutex_);
        auto it = rings_.find(file);
        if (it == rings_.end())
            return nullptr; // closed meanwhile
        // A reconfiguration meanwhile asks again at the next read.
        if (it->second.asked)
            it->second.reader = reader;
        return reader;
    }

    // The driver's read event, here in the client's own process: what sets
    // it (a stop) ends a read waiting on the mapped ring, as in process.
    EventHandle ReadEvent() {
        std::lock_guard lock(ringsMutex_);
        if (!readEvent_) {
            const std::uint32_t lastError = GetLastError(); // the creation's is nobody's
            readEvent_ = Event::Create(false, false, driver::kReadEventName);
            SetLastError(lastError);
        }
        return readEvent_;
    }

    // `askAgain`: the binding has a new buffer, so the host may share it.
    void ForgetRing(std::uint32_t file, bool askAgain) {
        std::lock_guard lock(ringsMutex_);
        auto it = rings_.find(file);
        if (it == rings_.end())
            return;
        it->second.reader.reset();
        if (askAgain)
            it->second.asked = false;
    }

    std::uint32_t Simple(wire::Operation operation, std::uint32_t b) {
        wire::Call call = MakeCall(operation, driver_, b);
        const auto reply = connection_->Call(call, {});
        if (!reply)
            return 0;
        ReportReply(*reply);
        return reply->result;
    }

    std::shared_ptr<HostConnection> connection_;
    std::uint32_t driver_;
    std::mutex ringsMutex_;
    std::map<std::uint32_t, FileRing> rings_;
    EventHandle readEvent_;
};

class SocketHost final : public DriverHost {
public:
    SocketHost(std::string path, bool fallBack) : path_(std::move(path)), fallBack_(fallBack) {}

    Result<std::unique_ptr<LoadedDriver>> Load(const std::filesystem::path& library,
                                               std::u16string_view prefix) override {
        std::shared_ptr<HostConnection> connection;
        {
            std::lock_guard lock(mutex_);
            if (!connection_ || !connection_->Alive()) {
                int failure = 0;
                SetLastErrorText({});
                connection_ = HostConnection::Connect(path_, failure);
                if (!connection_) {
                    if (fallBack_ && (failure == ENOENT || failure == ECONNREFUSED))
                        return InProcessDriverHost().Load(library, prefix);
                    if (failure == EACCES || failure == EPERM) {
                        // Not the group's: what needs no privileges runs here.
                        const Error refused = Refused(failure);
                        const std::string refusal = GetLastErrorText();
                        auto inProcess = InProcessDriverHost().Load(library, prefix);
                        if (!inProcess)
                            return refused;
                        return RefusedByHost(std::move(inProcess.Value()), refusal);
                    }
                    return Refused(failure);
                }
            }
            connection = connection_;
        }
        wire::Call call = MakeCall(wire::Operation::Load);
        call.tail = library.filename().string() + std::string(1, '\0') + ToUtf8(prefix);
        const auto reply = connection->Call(call, {});
        if (!reply)
            return Error{kErrorModNotFound};
        if (reply->result == 0) {
            ReportReply(*reply);
            return Error{reply->lastError != 0 ? reply->lastError : kErrorModNotFound};
        }
        return std::unique_ptr<LoadedDriver>(
            std::make_unique<RemoteDriver>(std::move(connection), reply->result));
    }

private:
    Error Refused(int failure) {
        if (failure == EACCES || failure == EPERM) {
            if (GetLastErrorText().empty()) {
                struct stat info {};
                const std::string group =
                    ::stat(path_.c_str(), &info) == 0 ? GroupName(info.st_gid) : "?";
                SetLastErrorText("permission denied: the driver host at " + path_ +
                                 " serves only root and group " + group +
                                 " (not a member of group " + group + ")");
            }
            return Error{kErrorAccessDenied};
        }
        if (failure == ETIMEDOUT)
            SetLastErrorText("the driver host at " + path_ + " does not answer");
        else if (failure != EBUSY || GetLastErrorText().empty())
            SetLastErrorText("the driver host at " + path_ +
                             " cannot be reached: " + std::strerror(failure));
        return Error{kErrorDeviceNotConnected};
    }

    const std::string path_;
    const bool fallBack_;
    std::mutex mutex_;
    std::shared_ptr<HostConnection> connection_;
};

bool Off(std::string_view v) {
    return v == "off" || v == "0" || v == "no" || v == "none" || v == "false";
}

} // namespace

DriverHost& RemoteDriverHost(const std::string& socketPath, bool fallBack) {
    static std::mutex mutex;
    static auto* hosts = new std::map<std::pair<std::string, bool>, std::unique_ptr<SocketHost>>;
    std::lock_guard lock(mutex);
    auto& slot = (*hosts)[{socketPath, fallBack}];
    if (!slot)
        slot = std::make_unique<SocketHost>(socketPath, fallBack);
    return *slot;
}

std::string SelectedHostSocket(const DriverHostChoice& choice) {
    if (choice.asked && !choice.asked->empty())
        return Off(*choice.asked) ? std::string() : *choice.asked;
    if (choice.replayFiles)
        return {};
    struct stat info {};
    if (::stat(kDefaultHostSocket, &info) == 0 && S_ISSOCK(info.st_mode))
        return kDefaultHostSocket;
    return {};
}

DriverHost& ChosenDriverHost(const DriverHostChoice& choice) {
    const std::string socket = SelectedHostSocket(choice);
    if (socket.empty())
        return InProcessDriverHost();
    const bool explicitChoice = choice.asked && !choice.asked->empty();
    return RemoteDriverHost(socket, !explicitChoice);
}

} // namespace quillet::devmgr
