#pragma once

// The files through which named objects are visible to every process of the
// user. Internal to platform/kernel.
//
// An object of name N and kind K has a presence file "K-<escaped N>" in the
// runtime folder. Every process that holds the object holds a shared lock on
// it; "the object exists" means somebody holds that lock, which a non-blocking
// exclusive lock on a fresh descriptor tests. The locks vanish with their
// process, so a crashed holder never leaves a stale object behind. Checks and
// changes run under an exclusive lock on "objects.lock" so that two processes
// never both believe they created the same object.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::detail {

// A file name component for the object: letters, digits and "_@.-" stay,
// every other UTF-8 byte becomes %XX; over-long names are replaced by a hash.
[[nodiscard]] std::string EscapeObjectName(std::u16string_view name);

// A stable 64-bit hash (FNV-1a), used for long names and shared memory names.
[[nodiscard]] std::uint64_t HashBytes(std::string_view bytes);

// An open descriptor; closes on destruction.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    [[nodiscard]] int Get() const { return fd_; }
    [[nodiscard]] bool Valid() const { return fd_ >= 0; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset();

private:
    int fd_ = -1;
};

// Holds the exclusive lock on "objects.lock" for its lifetime.
class ObjectGuard {
public:
    ObjectGuard();
    [[nodiscard]] bool Ok() const { return fd_.Valid(); }
    [[nodiscard]] const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    FileDescriptor fd_;
};

// True when some descriptor (of any process, this one included) holds a lock on `file`.
[[nodiscard]] bool IsLockedByAnyone(const std::filesystem::path& file);

// Opens (creating) `file` and takes a shared lock on it; invalid on failure.
[[nodiscard]] FileDescriptor HoldPresence(const std::filesystem::path& file);

} // namespace quillet::detail
