#pragma once

// The client side of the driver host: a DriverHost whose drivers run in
// quillet-devhost, reached over its Unix-domain socket (host_protocol.h).
//
// Which host a program uses (ChosenDriverHost), from what its user asked for:
//   "off" (or 0, no, none, false)  the driver runs in this process
//   PATH                           the host listening on PATH; failing to reach
//                                  it fails the activation
//   nothing                        the host at kDefaultHostSocket when that socket
//                                  exists and answers, else this process; also
//                                  this process when the user's own capture
//                                  files are to be replayed

#include "platform/devmgr/driver_host.h"

#include <optional>
#include <string>

namespace quillet::devmgr {

inline constexpr char kDefaultHostSocket[] = "/run/quillet/devhost.sock";

// The host at `socketPath`. With `fallBack`, a socket nobody listens on (or
// that is gone) sends the driver to this process instead.
[[nodiscard]] DriverHost& RemoteDriverHost(const std::string& socketPath, bool fallBack);

struct DriverHostChoice {
    std::optional<std::string> asked; // the host the user named, or "off"; nullopt: none named
    bool replayFiles = false;         // the user's own capture files are to be replayed
};

// The host `choice` stands for.
[[nodiscard]] DriverHost& ChosenDriverHost(const DriverHostChoice& choice);

// The socket of the host `choice` stands for, or "" for this process.
[[nodiscard]] std::string SelectedHostSocket(const DriverHostChoice& choice);

} // namespace quillet::devmgr
