#include "devhost/capabilities.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace quillet::devhost {
namespace {

constexpr unsigned kKept[] = {CAP_NET_RAW, CAP_NET_ADMIN};

bool Kept(unsigned cap) {
    for (unsigned k : kKept)
        if (k == cap)
            return true;
    return false;
}

unsigned LastCapability() {
    std::ifstream file("/proc/sys/kernel/cap_last_cap");
    unsigned last = 0;
    if (file >> last)
        return last;
    return CAP_LAST_CAP;
}

bool Failed(std::string& error, const std::string& what) {
    error = what + ": " + std::strerror(errno);
    return false;
}

// Becomes `user`, keeping the permitted set (the effective one is emptied).
bool BecomeUser(const HostUser& user, std::string& error) {
    if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0)
        return Failed(error, "keeping capabilities");
    if (::setgroups(0, nullptr) != 0)
        return Failed(error, "dropping supplementary groups");
    if (::setresgid(user.gid, user.gid, user.gid) != 0)
        return Failed(error, "becoming group " + std::to_string(user.gid));
    if (::setresuid(user.uid, user.uid, user.uid) != 0)
        return Failed(error, "becoming user " + std::to_string(user.uid));
    (void)::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0);
    return true;
}

} // namespace

std::optional<HostUser> LookUpUser(const std::string& name) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr)
        return HostUser{found->pw_uid, found->pw_gid};
    std::uint32_t number = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (name.empty() || ec != std::errc() || end != name.data() + name.size() ||
        number == static_cast<std::uint32_t>(-1))
        return std::nullopt;
    if (::getpwuid_r(number, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return HostUser{found->pw_uid, found->pw_gid};
    return HostUser{number, number};
}

bool KeepOnlyNetworkCapabilities(const std::optional<HostUser>& user, std::string& error) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return Failed(error, "capget");
    // The bounding set first: that needs CAP_SETPCAP, which the change of
    // user takes away from the effective set.
    const bool canDrop = (data[0].effective & (1u << CAP_SETPCAP)) != 0;
    if (canDrop) {
        const unsigned last = LastCapability();
        for (unsigned cap = 0; cap <= last; ++cap)
            if (!Kept(cap) && ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EINVAL)
                return Failed(error, "dropping from the bounding set");
    }
    if (user && !BecomeUser(*user, error))
        return false;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return Failed(error, "no_new_privs");
    if (::syscall(SYS_capget, &header, data) != 0)
        return Failed(error, "capget");
    (void)::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    std::uint32_t keep[2] = {0, 0};
    for (unsigned cap : kKept)
        keep[cap / 32] |= 1u << (cap % 32);
    bool already = true;
    for (int i = 0; i < 2; ++i) {
        const std::uint32_t wanted = data[i].permitted & keep[i];
        already = already && data[i].permitted == wanted && data[i].effective == wanted &&
                  data[i].inheritable == 0;
        data[i].permitted = wanted;
        data[i].effective = wanted;
        data[i].inheritable = 0;
    }
    // Started with just these (the unit's ambient set), there is nothing to
    // set, and the unit's system call filter may refuse capset.
    if (already)
        return true;
    if (::syscall(SYS_capset, &header, data) != 0)
        return Failed(error, "capset");
    return true;
}

} // namespace quillet::devhost
