#include "app/settings/atomic_file.h"

#include "app/settings/settings_errors.h"

#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {

FileOutcome Failure(std::uint32_t code, int system) {
    return {code, static_cast<std::uint32_t>(system)};
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes the rename itself durable; a failure here does not undo the save.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// As many links as the kernel follows in one path lookup.
constexpr int kMaxLinks = 40;

// mkostemp replaces the six X of its template with letters and digits.
constexpr std::size_t kTempSuffix = 6;

bool IsTemporaryOf(std::string_view entry, std::string_view name) {
    if (entry.size() != name.size() + 1 + kTempSuffix || !entry.starts_with(name) ||
        entry[name.size()] != '.')
        return false;
    for (const char c : entry.substr(name.size() + 1)) {
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric)
            return false;
    }
    return true;
}

// Removes one temporary if it is the user's regular file and no save holds its
// lock. The lock is taken on the open file and the name is checked to still be
// that file, so a temporary renamed into place meanwhile is never removed.
void RemoveIfStale(int folder, const char* entry) {
    const int fd = ::openat(folder, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat named {};
        if (::fstatat(folder, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(folder, entry, 0);
    }
    ::close(fd);
}

void RemoveTemporariesBeside(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    if (name.empty())
        return;
    const std::filesystem::path parent = file.parent_path();
    DIR* folder = ::opendir(parent.empty() ? "." : parent.c_str());
    if (folder == nullptr)
        return;
    while (const dirent* entry = ::readdir(folder)) {
        if (IsTemporaryOf(entry->d_name, name))
            RemoveIfStale(::dirfd(folder), entry->d_name);
    }
    ::closedir(folder);
}

} // namespace

std::filesystem::path FollowLinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::array<char, 4096> target{};
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return {};
        const std::filesystem::path next(
            std::string(target.data(), static_cast<std::size_t>(length)));
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return {};
}

void RemoveStaleTemporaries(const std::filesystem::path& path) {
    RemoveTemporariesBeside(path);
    const std::filesystem::path target = FollowLinks(path);
    if (!target.empty() && target != path)
        RemoveTemporariesBeside(target);
}

FileOutcome ReplaceFileAtomically(const std::filesystem::path& path,
                                  std::span<const std::span<const std::uint8_t>> parts) {
    // The link is the user's: the file it leads to is the one replaced.
    const std::filesystem::path target = FollowLinks(path);
    if (target.empty())
        return Failure(settings_error::kBadFileName, ELOOP);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return Failure(settings_error::kBadFileName, EISDIR);
    RemoveStaleTemporaries(path);

    std::string temp = target.string() + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return Failure(settings_error::kFileMissing, errno);
    // Held until the rename: a temporary whose lock can be had is one that no
    // running save owns. (Between mkostemp and this call another store's
    // cleaner could still take it; saves of one store are serialised by the
    // store's mutex, so only two stores on one file could meet there.)
    (void)::flock(fd, LOCK_EX);

    for (const auto& part : parts) {
        if (!WriteAll(fd, part)) {
            const int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return Failure(settings_error::kWriteFailed, err);
        }
    }
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return Failure(settings_error::kWriteFailed, err);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        ::close(fd);
        return Failure(settings_error::kWriteFailed, err);
    }
    // The bytes are on disk since the fsync; closing releases the lock.
    ::close(fd);
    SyncFolder(target.parent_path());
    return {};
}

} // namespace quillet
