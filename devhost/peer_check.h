#pragma once

// Who may use the driver host: root, and members of its group (primary or
// supplementary group of the connecting process).

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quillet::devhost {

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups; // supplementary groups
};

// SO_PEERCRED and SO_PEERGROUPS of a connected socket.
[[nodiscard]] std::optional<PeerCredentials> ReadPeerCredentials(int socket);

[[nodiscard]] bool PeerAllowed(const PeerCredentials& peer, gid_t group, uid_t hostUid);

// "permission denied: user nobody (uid 65534) is not a member of group quillet"
[[nodiscard]] std::string RefusalText(const PeerCredentials& peer, const std::string& group);

// The program name of a process (/proc/PID/comm), "?" when it cannot be read.
[[nodiscard]] std::string ProgramName(pid_t pid);

} // namespace quillet::devhost
