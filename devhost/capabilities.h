#pragma once

// Least privilege for the driver host: every capability but CAP_NET_RAW and
// CAP_NET_ADMIN (capture and promiscuous mode) goes from the effective,
// permitted, inheritable, ambient and bounding sets, and no_new_privs is set.
// Started as root, the host first becomes a user of its own (uid and gid, no
// supplementary groups), keeping those two. Before any thread exists:
// credentials and capabilities are per thread. False with the reason in `error`.

#include <optional>
#include <string>
#include <sys/types.h>

namespace quillet::devhost {

struct HostUser {
    uid_t uid = 0;
    gid_t gid = 0;
};

// `name` is a user name or a number; its primary group, or for a number
// without an entry the same number.
[[nodiscard]] std::optional<HostUser> LookUpUser(const std::string& name);

// With `user`, becomes that user first (needs CAP_SETUID and CAP_SETGID).
[[nodiscard]] bool KeepOnlyNetworkCapabilities(const std::optional<HostUser>& user,
                                               std::string& error);

} // namespace quillet::devhost
