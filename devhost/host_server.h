#pragma once

// The driver host's service: accepts clients on a listening socket, checks
// each one's credentials, and runs their calls on the one capture driver of
// the machine (host_protocol.h describes the wire).
//
// The driver is activated when the first client initialises it and
// deactivated when the last one lets it go. Its one binding is the machine's:
// a client whose open is refused because another client holds the binding is
// told which process holds it. A client whose connection ends has its
// binding closed, its device files closed and its activation released at once.

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace quillet::devhost {

struct HostConfig {
    gid_t group = 0;       // members may connect (besides root and the host's own user)
    std::string groupName; // for refusals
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
