#pragma once

// The client side of the driver host: a DriverHost whose drivers run in
// quillet-devhost, reached over its Unix-domain socket (host_protocol.h).
//
// Which host a process uses (DefaultDriverHost):
//   QUILLET_DEVHOST=off (or 0, no, none)  the driver runs in this process
//   QUILLET_DEVHOST=PATH                  the host listening on PATH; failing to
//                                         reach it fails the activation
//   unset                                 the host at kDefaultHostSocket when that
//                                         socket exists and answers, else this
//                                         process; also this process when
//                                         QUILLET_REPLAY_FILES names the user's
//                                         own capture files to replay

#include "platform/devmgr/driver_host.h"

#include <string>

namespace quillet::devmgr {

inline constexpr char kDefaultHostSocket[] = "/run/quillet/devhost.sock";

// The host at `socketPath`. With `fallBack`, a socket nobody listens on (or
// that is gone) sends the driver to this process instead.
[[nodiscard]] DriverHost& RemoteDriverHost(const std::string& socketPath, bool fallBack);

// The host the device manager uses unless SetDriverHost chose one.
[[nodiscard]] DriverHost& DefaultDriverHost();

// The socket the default host would use, or "" for this process.
[[nodiscard]] std::string SelectedHostSocket();

} // namespace quillet::devmgr
