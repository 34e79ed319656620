#include "devhost/peer_check.h"

#include <algorithm>
#include <fstream>
#include <pwd.h>
#include <sys/socket.h>

namespace quillet::devhost {

std::optional<PeerCredentials> ReadPeerCredentials(int socket) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return std::nullopt;
    PeerCredentials peer{cred.pid, cred.uid, cred.gid, {}};
    std::vector<gid_t> groups(64);
    for (int attempt = 0; attempt < 4; ++attempt) {
        socklen_t bytes = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
        if (::getsockopt(socket, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &bytes) == 0) {
            groups.resize(bytes / sizeof(gid_t));
            peer.groups = std::move(groups);
            return peer;
        }
        if (errno != ERANGE)
            return std::nullopt;
        groups.resize(bytes / sizeof(gid_t) + 1);
    }
    return std::nullopt;
}

bool PeerAllowed(const PeerCredentials& peer, gid_t group, uid_t hostUid) {
    if (peer.uid == 0 || peer.uid == hostUid || peer.gid == group)
        return true;
    return std::find(peer.groups.begin(), peer.groups.end(), group) != peer.groups.end();
}

std::string RefusalText(const PeerCredentials& peer, const std::string& group) {
    std::string user = std::to_string(peer.uid);
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(peer.uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr)
        user = std::string(found->pw_name) + " (uid " + std::to_string(peer.uid) + ")";
    else
        user = "uid " + user;
    return "permission denied: user " + user + " is not a member of group " + group;
}

std::string ProgramName(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!std::getline(comm, name) || name.empty())
        return "?";
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            c = '?';
    return name;
}

} // namespace quillet::devhost
