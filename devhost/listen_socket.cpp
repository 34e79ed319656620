#include "devhost/listen_socket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillet::devhost {

using devmgr::wire::Fd;

namespace {

std::string Reason(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

Fd ListenOn(const std::string& path, uid_t owner, gid_t group, std::string& error) {
    sockaddr_un address;
    if (!FillAddress(path, address) || path.front() != '/') {
        error = path + ": not an absolute socket path of at most 107 bytes";
        return {};
    }
    const uid_t self = ::geteuid();
    const std::string folder = std::filesystem::path(path).parent_path().string();
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        if (errno != ENOENT || ::mkdir(folder.c_str(), 0755) != 0 ||
            ::chown(folder.c_str(), owner, static_cast<gid_t>(-1)) != 0 ||
            ::lstat(folder.c_str(), &info) != 0) {
            error = Reason(folder);
            return {};
        }
    }
    if (!S_ISDIR(info.st_mode) ||
        (info.st_uid != self && info.st_uid != owner && info.st_uid != 0)) {
        error = folder + ": not a folder of this user or root; refusing to serve there";
        return {};
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
        error = folder + ": others may write in it; refusing to serve there";
        return {};
    }
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode) || (info.st_uid != self && info.st_uid != owner)) {
            error = path + ": exists and is not this user's socket; refusing to replace it";
            return {};
        }
        Fd probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        if (probe.Valid() && ::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address),
                                       sizeof address) == 0) {
            error = path + ": another host is serving it";
            return {};
        }
        if (::unlink(path.c_str()) != 0) {
            error = Reason(path);
            return {};
        }
    } else if (errno != ENOENT) {
        error = Reason(path);
        return {};
    }

    Fd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!socket.Valid()) {
        error = Reason("socket");
        return {};
    }
    // Nobody but the owner can connect until the group and mode are set.
    const mode_t old = ::umask(0177);
    const int bound =
        ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(old);
    if (bound != 0) {
        error = Reason(path);
        return {};
    }
    if (::chown(path.c_str(), owner, group) != 0 || ::chmod(path.c_str(), 0660) != 0) {
        error = Reason(path);
        ::unlink(path.c_str());
        return {};
    }
    if (::listen(socket.Get(), 64) != 0) {
        error = Reason("listen");
        ::unlink(path.c_str());
        return {};
    }
    return socket;
}

Fd SocketFromSystemd(std::string& error) {
    const char* pid = std::getenv("LISTEN_PID");
    const char* fds = std::getenv("LISTEN_FDS");
    const bool ours = pid != nullptr && fds != nullptr &&
                      std::strtol(pid, nullptr, 10) == static_cast<long>(::getpid()) &&
                      std::strtol(fds, nullptr, 10) >= 1;
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    if (!ours)
        return {};
    constexpr int kFirst = 3;
    int type = 0;
    int listening = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(kFirst, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_SEQPACKET) {
        error = "the socket systemd passed is not a sequential-packet socket";
        return {};
    }
    length = sizeof listening;
    if (::getsockopt(kFirst, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening) {
        error = "the socket systemd passed is not listening";
        return {};
    }
    ::fcntl(kFirst, F_SETFD, FD_CLOEXEC);
    return Fd(kFirst);
}

} // namespace quillet::devhost
