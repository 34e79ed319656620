#include "app/settings/settings_key_file.h"

#include "app/settings/settings_errors.h"
#include "platform/kernel/user_folders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int Get() const { return fd_; }

private:
    int fd_;
};

bool FillRandom(std::uint8_t* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::getrandom(into + done, count - done, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

Result<SettingsKey> ReadKey(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Error{settings_error::kReadFailed};
    // Only a plain file of the user's own that nobody else can read or write
    // may hold the key.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return Error{settings_error::kKeyFileExposed};
    if (st.st_size != static_cast<off_t>(kSettingsKeySize))
        return Error{settings_error::kReadFailed};
    SettingsKey key{};
    std::size_t done = 0;
    while (done < key.size()) {
        const ssize_t n = ::read(fd, key.data() + done, key.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Error{settings_error::kReadFailed};
        done += static_cast<std::size_t>(n);
    }
    return key;
}

// Creates the key file with a fresh random key. The key is written to a new
// file beside it and linked into place only when complete, so a second
// process racing here either finds no file or a whole one.
Result<SettingsKey> CreateKey(const std::filesystem::path& path) {
    SettingsKey key{};
    if (!FillRandom(key.data(), key.size()))
        return Error{settings_error::kKeyDerivationFailed};
    std::string temp = path.string() + ".XXXXXX";
    Descriptor fd(::mkostemp(temp.data(), O_CLOEXEC)); // mode 0600
    if (fd.Get() < 0)
        return Error{settings_error::kFileMissing};
    if (::write(fd.Get(), key.data(), key.size()) != static_cast<ssize_t>(key.size()) ||
        ::fsync(fd.Get()) != 0) {
        ::unlink(temp.c_str());
        return Error{settings_error::kWriteFailed};
    }
    // link fails when another process put its key file there first: use that.
    const int linked = ::link(temp.c_str(), path.c_str());
    const int linkErrno = errno;
    ::unlink(temp.c_str());
    if (linked != 0) {
        if (linkErrno != EEXIST)
            return Error{settings_error::kWriteFailed};
        Descriptor existing(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (existing.Get() < 0)
            return Error{settings_error::kFileMissing};
        return ReadKey(existing.Get());
    }
    return key;
}

} // namespace

Result<SettingsKey> GetOrCreateSettingsKey(const std::filesystem::path& path) {
    if (path.empty())
        return Error{settings_error::kBadArgument};
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.Get() >= 0)
        return ReadKey(fd.Get());
    if (errno == ELOOP)
        return Error{settings_error::kKeyFileExposed};
    if (errno != ENOENT)
        return Error{settings_error::kFileMissing};
    return CreateKey(path);
}

Result<std::filesystem::path> SettingsKeyFilePath() {
    const auto folder = ConfigFolder();
    if (!folder || folder->empty())
        return Error{settings_error::kNoSettingsFolder};
    return *folder / kSettingsKeyFileName;
}

Result<SettingsKey> GetOrCreateSettingsKey() {
    auto path = SettingsKeyFilePath();
    if (!path)
        return Error{path.ErrorCode()};
    return GetOrCreateSettingsKey(*path);
}

std::string SettingsKeyErrorText(std::uint32_t code, const std::filesystem::path& path) {
    const std::string name = path.string();
    switch (code) {
    case settings_error::kKeyFileExposed:
        return "The settings key file " + name +
               " is not a private file of this user (it must have mode 0600); it was not used.";
    case settings_error::kNoSettingsFolder:
        return "No configuration folder is available for the settings key file.";
    case settings_error::kReadFailed:
        return "The settings key file " + name + " cannot be read or does not hold a 16-byte key.";
    case settings_error::kWriteFailed:
        return "The settings key file " + name + " cannot be written.";
    case settings_error::kFileMissing:
        return "The settings key file " + name + " cannot be created or opened.";
    default:
        return "The settings key file " + name + " cannot be used (error " + std::to_string(code) +
               ").";
    }
}

} // namespace quillet
