#include "cli/privilege_drop.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace quillet::cli {

bool DropToUser(const std::string& user, std::string* error) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    const int looked = ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (found == nullptr) {
        *error = "-Z " + user + ": " + (looked != 0 ? std::strerror(looked) : "no such user");
        return false;
    }
    if (::initgroups(entry.pw_name, entry.pw_gid) != 0 || ::setgid(entry.pw_gid) != 0 ||
        ::setuid(entry.pw_uid) != 0) {
        *error = "-Z " + user + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace quillet::cli
