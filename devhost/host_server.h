#pragma once

// The driver host's transport: accepts clients on a listening socket, checks
// each one's credentials as it connects, and runs a session for each client
// that says Hello in time (host_protocol.h describes the wire): a thread for
// its primary connection and one for each of its lanes, whose calls go to
// the driver side (host_dispatch.h).
//
// Limits: kMaxSessions sessions of users other than root, kMaxSessionsPerUser
// of any one of them; connections that have not said Hello yet are at most
// kMaxWaiting (kMaxWaitingPerUser of one user) and each waits kHelloTimeout
// at most; kMaxLanesPerSession lanes a session. A client whose connection
// ends has its binding closed, its device files closed and its activation
// released at once.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>

namespace quillet::devhost {

inline constexpr std::size_t kMaxSessions = 64;
inline constexpr std::size_t kMaxSessionsPerUser = 16;
inline constexpr std::size_t kMaxWaiting = 64;
inline constexpr std::size_t kMaxWaitingPerUser = 8;
inline constexpr std::chrono::milliseconds kHelloTimeout{3000};
inline constexpr std::size_t kMaxLanesPerSession = 16;
// The send buffer of a client's primary connection, which carries only
// notices: a few of them wait for a client that does not read, the rest are
// dropped.
inline constexpr std::size_t kNoticeBufferBytes = 2048;
// A lane whose client does not take its reply within this time is dropped
// (a reply through a lane's doorbell never waits for its client).
inline constexpr std::chrono::seconds kReplyTimeout{5};

struct HostConfig {
    gid_t group = 0;        // members may connect (besides root and the host's own user)
    std::string groupName;  // for refusals
    bool allowSend = false; // clients may send frames
};

class HostServer {
public:
    explicit HostServer(HostConfig config);
    ~HostServer();
    HostServer(const HostServer&) = delete;
    HostServer& operator=(const HostServer&) = delete;

    // Serves clients of `listenSocket` until Stop; ends every session before
    // it returns.
    void Serve(int listenSocket);
    // From any thread (a signal handler's thread included: it only writes an eventfd).
    void Stop();

    // The set of adapters changed (an interface came or went): the driver
    // reads its adapter list again as soon as no binding is open.
    void AdaptersChanged();

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace quillet::devhost
