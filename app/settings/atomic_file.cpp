#include "app/settings/atomic_file.h"

#include "app/settings/settings_errors.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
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

} // namespace

FileOutcome ReplaceFileAtomically(const std::filesystem::path& path,
                                  std::span<const std::span<const std::uint8_t>> parts) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return Failure(settings_error::kBadFileName, EISDIR);

    std::string temp = path.string() + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return Failure(settings_error::kFileMissing, errno);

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
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return Failure(settings_error::kWriteFailed, err);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return Failure(settings_error::kWriteFailed, err);
    }
    SyncFolder(path.parent_path());
    return {};
}

} // namespace quillet
