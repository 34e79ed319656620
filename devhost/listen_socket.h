#pragma once

// The driver host's listening socket: made on a path the host owns, or
// handed over by systemd's socket activation.

#include "hostwire/host_socket.h"

#include <string>
#include <sys/types.h>

namespace quillet::devhost {

// Binds a SOCK_SEQPACKET socket at `path`, owned by `owner` (the user the
// host serves as) and `group`, mode 0660. Refuses (with the reason in
// `error`) a folder that this process's user, `owner` or root does not own or
// that others may write without the sticky bit, a path that exists and is not
// this user's or `owner`'s socket, and a socket another host still serves. A
// folder that is missing is made 0755, owned by `owner`.
[[nodiscard]] devmgr::wire::Fd ListenOn(const std::string& path, uid_t owner, gid_t group,
                                        std::string& error);

// The socket systemd passed (LISTEN_PID = this process, LISTEN_FDS >= 1:
// descriptor 3), which must be a listening SOCK_SEQPACKET socket; invalid
// when there is none. The variables are removed either way.
[[nodiscard]] devmgr::wire::Fd SocketFromSystemd(std::string& error);

} // namespace quillet::devhost
