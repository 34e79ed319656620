#include "devhost/capabilities.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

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

} // namespace

bool KeepOnlyNetworkCapabilities(std::string& error) {
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        error = std::string("no_new_privs: ") + std::strerror(errno);
        return false;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
        error = std::string("capget: ") + std::strerror(errno);
        return false;
    }
    const bool canDrop = (data[0].effective & (1u << CAP_SETPCAP)) != 0;
    if (canDrop) {
        const unsigned last = LastCapability();
        for (unsigned cap = 0; cap <= last; ++cap)
            if (!Kept(cap) && ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EINVAL) {
                error = std::string("dropping from the bounding set: ") + std::strerror(errno);
                return false;
            }
    }
    (void)::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    std::uint32_t keep[2] = {0, 0};
    for (unsigned cap : kKept)
        keep[cap / 32] |= 1u << (cap % 32);
    for (int i = 0; i < 2; ++i) {
        data[i].permitted &= keep[i];
        data[i].effective = data[i].permitted;
        data[i].inheritable = 0;
    }
    if (::syscall(SYS_capset, &header, data) != 0) {
        error = std::string("capset: ") + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace quillet::devhost
