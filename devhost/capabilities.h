#pragma once

// Drops every capability but CAP_NET_RAW and CAP_NET_ADMIN (capture and
// promiscuous mode), from the effective, permitted, inheritable, ambient and
// bounding sets, and sets no_new_privs. False with the reason in `error`.

#include <string>

namespace quillet::devhost {

[[nodiscard]] bool KeepOnlyNetworkCapabilities(std::string& error);

} // namespace quillet::devhost
