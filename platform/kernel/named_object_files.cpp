#include "platform/kernel/named_object_files.h"

#include "platform/kernel/text.h"
#include "platform/kernel/user_folders.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillet::detail {

std::uint64_t HashBytes(std::string_view bytes) {
    std::uint64_t h = 1469598103934665603ULL;
    for (const char c : bytes) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 1099511628211ULL;
    }
    return h;
}

std::string EscapeObjectName(std::u16string_view name) {
    const std::string utf8 = ToUtf8(name);
    std::string out;
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '@' || c == '-' ||
                           (c == '.' && !out.empty());
        if (plain) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    if (out.size() > 180) {
        char hex[20];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(HashBytes(utf8)));
        out = out.substr(0, 160) + "~" + hex;
    }
    return out;
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        Reset();
        fd_ = other.Release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    Reset();
}

void FileDescriptor::Reset() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

namespace {

int OpenLockFile(const std::filesystem::path& file) {
    return ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

int FlockRetry(int fd, int op) {
    int rc;
    do {
        rc = ::flock(fd, op);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

ObjectGuard::ObjectGuard() {
    auto folder = RuntimeFolder();
    if (!folder)
        return;
    folder_ = *folder;
    FileDescriptor fd(OpenLockFile(folder_ / "objects.lock"));
    if (!fd.Valid() || FlockRetry(fd.Get(), LOCK_EX) != 0)
        return;
    fd_ = std::move(fd);
}

bool IsLockedByAnyone(const std::filesystem::path& file) {
    FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.Valid())
        return false; // never created, so nobody holds it
    if (FlockRetry(fd.Get(), LOCK_EX | LOCK_NB) == 0)
        return false; // closing the descriptor drops the probe lock
    return errno == EWOULDBLOCK;
}

FileDescriptor HoldPresence(const std::filesystem::path& file) {
    FileDescriptor fd(OpenLockFile(file));
    if (!fd.Valid())
        return {};
    // Every other holder takes shared locks too and probes only under the guard
    // that our caller holds, so this does not block.
    if (FlockRetry(fd.Get(), LOCK_SH) != 0)
        return {};
    return fd;
}

} // namespace quillet::detail
