#pragma once

// The driver side of the driver host: the one capture driver of the machine,
// activated while any client has it initialised, and every client's calls on
// it. Each call is judged by control_policy.h before the driver sees it: a
// session uses only the files it opened, and only the session and file that
// opened the binding act on it.

#include "hostwire/host_protocol.h"
#include "hostwire/host_socket.h"
#include "platform/devmgr/device_manager.h"
#include "platform/kernel/event.h"
#include "platform/kernel/window_messages.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

namespace quillet::devhost {

// Device files one session may hold open at once.
inline constexpr std::size_t kMaxFilesPerSession = 64;

// A device file a client opened.
struct HostFile {
    std::unique_ptr<devmgr::DeviceFile> file;
    bool refused = false; // the driver refused the open: a binding existed
    // The host's stand-in for the one window the client named for notices
    // (a new one replaces the old).
    std::unique_ptr<MessageWindow> window;
};

// A client as the driver side knows it; the transport owns it.
struct ClientSession {
    std::uint64_t id = 0;
    std::string description; // "process 123 (quillet-cli)"
    bool root = false;       // the client runs as root: it speaks for the machine
    // Passes a window message on to the client without waiting for it: a
    // client that does not read loses notices, it never holds up the host.
    std::function<void(std::uint32_t window, std::uint32_t message)> notify;

    std::mutex mutex;
    std::map<std::uint32_t, std::shared_ptr<HostFile>> files;
    std::uint32_t nextFile = 1;
    bool initialised = false;
    bool closing = false;
};

struct DispatchConfig {
    bool allowSend = false; // clients may send frames (CTL_SEND_FRAME)
};

class DriverDispatch {
public:
    explicit DriverDispatch(DispatchConfig config);
    ~DriverDispatch();
    DriverDispatch(const DriverDispatch&) = delete;
    DriverDispatch& operator=(const DriverDispatch&) = delete;

    // One call of `session`; `bulk` is the memory file of the lane it came on.
    // Files the reply hands to the client (kReplyFilesFollow) go to `files`.
    [[nodiscard]] devmgr::wire::Reply Run(ClientSession& session, std::span<std::uint8_t> bulk,
                                          const devmgr::wire::Call& call,
                                          std::vector<devmgr::wire::Fd>& files);

    // Closes the binding the session holds, if any: a read of it waiting in
    // the driver returns at once.
    void ReleaseBinding(ClientSession& session);
    // Everything else the session left: its files, windows and activation.
    void EndSession(ClientSession& session);

    // The set of adapters changed: the driver reads its list again as soon as
    // no binding is open.
    void AdaptersChanged();

private:
    devmgr::wire::Reply Init(ClientSession& session, const devmgr::wire::Call& call);
    devmgr::wire::Reply Deinit(ClientSession& session);
    devmgr::wire::Reply Open(ClientSession& session);
    devmgr::wire::Reply Close(ClientSession& session, std::uint32_t file);
    devmgr::wire::Reply ReadOrWrite(ClientSession& session, std::span<std::uint8_t> bulk,
                                    const devmgr::wire::Call& call);
    devmgr::wire::Reply IoControl(ClientSession& session, std::span<std::uint8_t> bulk,
                                  const devmgr::wire::Call& call);
    devmgr::wire::Reply MapRing(ClientSession& session, std::uint32_t file,
                                std::vector<devmgr::wire::Fd>& files);
    std::shared_ptr<HostFile> FileOf(ClientSession& session, std::uint32_t file);
    std::unique_ptr<MessageWindow> StandIn(ClientSession& session, std::uint32_t clientWindow);
    void ReleaseDevice();
    void RefreshIfWanted();
    [[nodiscard]] static bool Initialised(ClientSession& session);
    [[nodiscard]] bool Holds(const ClientSession& session, std::uint32_t file) const;
    [[nodiscard]] bool Held() const { return holderSession_ != 0; }

    const DispatchConfig config_;

    // Calls into the driver hold this shared; reading the adapter list again holds it alone.
    std::shared_mutex driverCalls_;
    // The one device, its users, and who holds its binding.
    std::mutex deviceMutex_;
    std::condition_variable bindingIdle_;
    std::uint32_t device_ = 0;
    std::size_t users_ = 0;
    EventHandle applicationEvent_;
    std::unique_ptr<devmgr::DeviceFile> ownFile_; // lists adapters while a binding is held
    std::uint64_t holderSession_ = 0;             // 0: nobody holds or is opening the binding
    std::uint32_t holderFile_ = 0;
    std::string holderDescription_;
    // Calls past the policy that act on the binding: a new binding waits for
    // the last holder's to end, so none of them reaches the next holder's.
    std::size_t bindingCalls_ = 0;
    bool refreshWanted_ = false;
};

} // namespace quillet::devhost
