#include "devhost/host_server.h"

#include "abi/control_codes.h"
#include "devhost/host_dispatch.h"
#include "devhost/peer_check.h"
#include "hostwire/host_protocol.h"
#include "hostwire/host_socket.h"
#include "hostwire/lane_doorbell.h"
#include "platform/kernel/error_codes.h"
#include "platform/kernel/text.h"
#include "quillutl/driver_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillet::devhost {

namespace wire = devmgr::wire;
using wire::Fd;
using Clock = std::chrono::steady_clock;

namespace {

void Log(const std::string& text) {
    std::fprintf(stderr, "quillet-devhost: %s\n", text.c_str());
}

// "process 123 (quillet-cli)": the name from /proc, or where the host may
// not look at the client's process (ProtectProc= of its unit) the one the
// client gave in its Hello, cut to what /proc would show.
std::string Describe(const PeerCredentials& peer, std::string_view claimed = {}) {
    std::string name = ProgramName(peer.pid);
    if (name == "?" && !claimed.empty()) {
        name.clear();
        for (char c : claimed.substr(0, 15))
            name += static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F
                        ? '?'
                        : c;
    }
    return "process " + std::to_string(peer.pid) + " (" + name + ")";
}

std::vector<int> Descriptors(const std::vector<Fd>& files) {
    std::vector<int> fds;
    for (const Fd& f : files)
        fds.push_back(f.Get());
    return fds;
}

struct LaneState {
    Fd socket;
    wire::SharedMemory bulk;
    // Calls come through it when the lane has one, else on the socket.
    std::unique_ptr<wire::LaneDoorbell> doorbell;
    std::thread thread;
};

// A connection that has not said Hello yet.
struct Waiting {
    Fd socket;
    PeerCredentials peer;
    Clock::time_point deadline;
    bool allowed = false; // refused ones were told so at once and only wait to be closed
};

} // namespace

struct Session {
    PeerCredentials peer;
    Fd primary; // non-blocking: notices never wait for the client
    std::mutex sendMutex;
    bool noticeDropped = false; // logged once
    ClientSession client;

    std::mutex lanesMutex;
    bool closing = false;
    std::vector<std::unique_ptr<LaneState>> lanes;
};

class HostServer::Impl {
public:
    explicit Impl(HostConfig config)
        : config_(std::move(config)), dispatch_(DispatchConfig{config_.allowSend}) {
        stop_ = Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    }

    void Serve(int listenSocket);
    void Stop() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(stop_.Get(), &one, sizeof one);
    }
    void AdaptersChanged() { dispatch_.AdaptersChanged(); }

private:
    void Accept(int listenSocket);
    void Greet(Waiting& waiting);
    void JoinEnded();
    void RunSession(std::shared_ptr<Session> session);
    void RunLane(std::shared_ptr<Session> session, LaneState* lane);
    void RunDoorbellLane(Session& session, LaneState& lane, std::span<std::uint8_t> bulk);
    void EndSession(Session& session);
    [[nodiscard]] std::string TooMany(const PeerCredentials& peer);

    HostConfig config_;
    DriverDispatch dispatch_;
    Fd stop_;
    std::vector<Waiting> waiting_; // the accepting thread's alone

    std::mutex sessionsMutex_;
    std::map<std::uint64_t, std::shared_ptr<Session>> sessions_;
    std::map<std::uint64_t, std::thread> sessionThreads_;
    std::vector<std::uint64_t> ended_;
    std::uint64_t nextSession_ = 1;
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
        JoinEnded();
        std::vector<pollfd> fds = {{listenSocket, POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
        int timeout = -1;
        const auto now = Clock::now();
        for (const Waiting& w : waiting_) {
            fds.push_back({w.socket.Get(), POLLIN, 0});
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(w.deadline - now).count();
            const int ms = static_cast<int>(std::clamp<long long>(left + 1, 0, 60000));
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        }
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[1].revents != 0)
            break;
        // Connections that spoke, hung up or ran out of time leave the list.
        const auto later = Clock::now();
        std::vector<Waiting> still;
        for (std::size_t i = 0; i < waiting_.size(); ++i) {
            Waiting& w = waiting_[i];
            if (fds[i + 2].revents != 0) {
                Greet(w);
            } else if (later >= w.deadline) {
                if (w.allowed)
                    Log(Describe(w.peer) + " said no Hello in time; closed");
            } else {
                still.push_back(std::move(w));
            }
        }
        waiting_ = std::move(still);
        if ((fds[0].revents & POLLIN) != 0)
            Accept(listenSocket);
    }
    waiting_.clear();
    // Ending: every session's connection is shut, so their threads end.
    std::map<std::uint64_t, std::thread> threads;
    {
        std::lock_guard lock(sessionsMutex_);
        for (auto& [id, session] : sessions_)
            ::shutdown(session->primary.Get(), SHUT_RDWR);
        threads = std::move(sessionThreads_);
    }
    for (auto& [id, thread] : threads)
        thread.join();
}

// Threads of sessions that ended are joined here.
void HostServer::Impl::JoinEnded() {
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

// Credentials first, before any byte of the client is read: outsiders are
// told at once and never get a slot; members wait for their Hello.
void HostServer::Impl::Accept(int listenSocket) {
    Fd client(::accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!client.Valid())
        return;
    auto peer = ReadPeerCredentials(client.Get());
    if (!peer)
        return;
    const auto sameUser = std::count_if(waiting_.begin(), waiting_.end(),
                                        [&](const Waiting& w) { return w.peer.uid == peer->uid; });
    if (waiting_.size() >= kMaxWaiting ||
        static_cast<std::size_t>(sameUser) >= kMaxWaitingPerUser) {
        Log("too many connections waiting to say Hello; closed one of uid " +
            std::to_string(peer->uid));
        return;
    }
    Waiting w;
    w.peer = *peer;
    w.allowed = PeerAllowed(*peer, config_.group, ::geteuid());
    w.deadline = Clock::now() + kHelloTimeout;
    if (!w.allowed) {
        wire::HelloReply reply;
        reply.hostPid = static_cast<std::uint32_t>(::getpid());
        reply.status = kErrorAccessDenied;
        reply.text = RefusalText(*peer, config_.groupName);
        Log("refused " + Describe(*peer) + ": " + reply.text);
        if (!wire::SendPacket(client.Get(), wire::Encode(0, reply)))
            return;
        // Kept until its Hello comes, so the client reads the refusal rather
        // than a connection that is gone.
    }
    w.socket = std::move(client);
    waiting_.push_back(std::move(w));
}

// "" when the user may have another session, else why not.
std::string HostServer::Impl::TooMany(const PeerCredentials& peer) {
    if (peer.uid == 0)
        return {};
    std::size_t others = 0;
    std::size_t same = 0;
    for (const auto& [id, session] : sessions_) {
        if (session->peer.uid == 0)
            continue;
        ++others;
        if (session->peer.uid == peer.uid)
            ++same;
    }
    if (same >= kMaxSessionsPerUser)
        return "the driver host serves at most " + std::to_string(kMaxSessionsPerUser) +
               " programs of one user at once";
    if (others >= kMaxSessions)
        return "the driver host serves at most " + std::to_string(kMaxSessions) +
               " programs at once";
    return {};
}

void HostServer::Impl::Greet(Waiting& w) {
    if (!w.allowed)
        return; // closed unread
    std::vector<std::uint8_t> packet;
    packet.reserve(wire::kMaxMessageBytes + 1);
    wire::Message message;
    bool truncated = false;
    if (wire::ReceivePacket(w.socket.Get(), packet, nullptr, &truncated) <= 0 || truncated ||
        wire::Decode(packet, message) != wire::DecodeError::None ||
        message.header.type != wire::MessageType::Hello)
        return;
    wire::HelloReply reply;
    reply.hostPid = static_cast<std::uint32_t>(::getpid());
    std::lock_guard lock(sessionsMutex_);
    if (const std::string refusal = TooMany(w.peer); !refusal.empty()) {
        reply.status = kErrorTooManyOpenFiles;
        reply.text = refusal;
        Log("refused " + Describe(w.peer) + ": " + refusal);
        (void)wire::SendPacket(w.socket.Get(), wire::Encode(message.header.sequence, reply));
        return;
    }
    reply.text = ToUtf8(driver::kApplicationEventName);
    if (!wire::SendPacket(w.socket.Get(), wire::Encode(message.header.sequence, reply)))
        return;
    auto session = std::make_shared<Session>();
    session->peer = w.peer;
    session->primary = std::move(w.socket);
    session->client.id = nextSession_++;
    session->client.description = Describe(w.peer, message.hello.program);
    session->client.root = w.peer.uid == 0;
    // The notices a client has not read yet are bounded by a small send
    // buffer: a resume notice is rare and one that cannot go is dropped.
    const int noticeBytes = static_cast<int>(kNoticeBufferBytes);
    ::setsockopt(session->primary.Get(), SOL_SOCKET, SO_SNDBUF, &noticeBytes, sizeof noticeBytes);
    Session* raw = session.get();
    session->client.notify = [raw](std::uint32_t window, std::uint32_t messageId) {
        std::lock_guard send(raw->sendMutex);
        if (!wire::SendPacket(raw->primary.Get(),
                              wire::Encode(0, wire::Notice{window, messageId})) &&
            !std::exchange(raw->noticeDropped, true))
            Log("a notice to " + raw->client.description +
                " was dropped: it does not read its connection");
    };
    Log("serving " + session->client.description + ", uid " + std::to_string(w.peer.uid));
    sessions_[session->client.id] = session;
    sessionThreads_[session->client.id] = std::thread([this, session] { RunSession(session); });
}

// AddLane messages until the client goes or breaks the protocol.
void HostServer::Impl::RunSession(std::shared_ptr<Session> session) {
    std::vector<std::uint8_t> packet;
    packet.reserve(wire::kMaxMessageBytes + 1);
    for (;;) {
        pollfd fd{session->primary.Get(), POLLIN, 0};
        if (::poll(&fd, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        std::vector<Fd> fds;
        bool truncated = false;
        wire::Message message;
        const ssize_t got = wire::ReceivePacket(session->primary.Get(), packet, &fds, &truncated);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (got <= 0 || truncated)
            break;
        if (wire::Decode(packet, message) != wire::DecodeError::None ||
            message.header.type != wire::MessageType::AddLane || fds.size() != 2)
            break;
        const std::uint32_t bytes = message.addLane.bulkBytes;
        const bool withDoorbell = bytes == wire::kLaneBulkBytes + wire::kLaneDoorbellBytes;
        if (bytes != wire::kLaneBulkBytes && !withDoorbell)
            break;
        auto lane = std::make_unique<LaneState>();
        lane->socket = std::move(fds[0]);
        lane->bulk = wire::SharedMemory::Adopt(std::move(fds[1]), bytes);
        if (!lane->bulk.Valid())
            break;
        if (withDoorbell)
            lane->doorbell = std::make_unique<wire::LaneDoorbell>(lane->bulk);
        const timeval limit{static_cast<time_t>(kReplyTimeout.count()), 0};
        ::setsockopt(lane->socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        std::lock_guard state(session->lanesMutex);
        if (session->closing)
            break;
        // Lanes beyond the limit are closed at once: that client's call on
        // one fails, the rest of the client goes on.
        if (session->lanes.size() >= kMaxLanesPerSession)
            continue;
        LaneState* raw = lane.get();
        lane->thread = std::thread([this, session, raw] { RunLane(session, raw); });
        session->lanes.push_back(std::move(lane));
    }
    EndSession(*session);
    std::lock_guard lock(sessionsMutex_);
    sessions_.erase(session->client.id);
    ended_.push_back(session->client.id);
}

void HostServer::Impl::RunLane(std::shared_ptr<Session> session, LaneState* lane) {
    std::vector<std::uint8_t> packet;
    packet.reserve(wire::kMaxMessageBytes + 1);
    const std::span<std::uint8_t> bulk(lane->bulk.data(), wire::kLaneBulkBytes);
    if (lane->doorbell) {
        RunDoorbellLane(*session, *lane, bulk);
        return;
    }
    for (;;) {
        bool truncated = false;
        if (wire::ReceivePacket(lane->socket.Get(), packet, nullptr, &truncated) <= 0 || truncated)
            break;
        wire::Message message;
        if (wire::Decode(packet, message) != wire::DecodeError::None ||
            message.header.type != wire::MessageType::Call)
            break;
        std::vector<Fd> files;
        const wire::Reply reply = dispatch_.Run(session->client, bulk, message.call, files);
        if (!wire::SendPacket(lane->socket.Get(), wire::Encode(message.header.sequence, reply),
                              Descriptors(files)))
            break;
    }
    ::shutdown(lane->socket.Get(), SHUT_RDWR);
}

// As above, with no socket message either way: the call's ticket stands for
// its sequence number.
void HostServer::Impl::RunDoorbellLane(Session& session, LaneState& lane,
                                       std::span<std::uint8_t> bulk) {
    std::vector<std::uint8_t> packet;
    packet.reserve(wire::kMaxMessageBytes);
    // The call word starts at 0: the first call is ticket 1.
    std::uint32_t answered = 0;
    while (const auto ticket = lane.doorbell->WaitCall(answered, lane.socket.Get(), packet)) {
        wire::Message message;
        if (wire::Decode(packet, message) != wire::DecodeError::None ||
            message.header.type != wire::MessageType::Call)
            break;
        std::vector<Fd> files;
        const wire::Reply reply = dispatch_.Run(session.client, bulk, message.call, files);
        const std::vector<std::uint8_t> encoded = wire::Encode(message.header.sequence, reply);
        // Files cannot pass through memory: they go ahead on the socket, and
        // the client takes them once it has the reply.
        if (!files.empty() && !wire::SendPacket(lane.socket.Get(), encoded, Descriptors(files)))
            break;
        lane.doorbell->PostReply(encoded, *ticket);
        answered = *ticket;
    }
    lane.doorbell->Close();
    ::shutdown(lane.socket.Get(), SHUT_RDWR);
}

void HostServer::Impl::EndSession(Session& session) {
    {
        std::lock_guard state(session.lanesMutex);
        session.closing = true;
    }
    // The binding first: a read waiting in the driver returns at once.
    dispatch_.ReleaseBinding(session.client);
    std::vector<std::unique_ptr<LaneState>> lanes;
    {
        std::lock_guard state(session.lanesMutex);
        for (auto& lane : session.lanes) {
            ::shutdown(lane->socket.Get(), SHUT_RDWR);
            if (lane->doorbell)
                lane->doorbell->Close();
        }
        lanes = std::move(session.lanes);
    }
    for (auto& lane : lanes)
        if (lane->thread.joinable())
            lane->thread.join();
    lanes.clear();
    dispatch_.EndSession(session.client);
    Log("ended " + session.client.description);
}

} // namespace quillet::devhost
