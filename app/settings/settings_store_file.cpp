// SettingsStore::Save and SettingsStore::Load: the settings file's layout.

#include "app/settings/atomic_file.h"
#include "app/settings/settings_cipher.h"
#include "app/settings/settings_errors.h"
#include "app/settings/settings_file_format.h"
#include "app/settings/settings_store.h"
#include "app/settings/store_sync.h"
#include "base/bytes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {

using namespace settings_file;

void PutName(std::uint8_t* at, const std::string& name) {
    std::memset(at, 0, kNameField);
    std::memcpy(at, name.data(), name.size());
}

// A name field of the file: up to its first zero byte. A field without one, or
// an empty name, is not a valid name.
std::optional<std::string_view> TakeName(const std::uint8_t* at) {
    const void* end = std::memchr(at, 0, kNameField);
    if (end == nullptr || end == at)
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(at),
                            static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - at));
}

// Reads up to `count` bytes; gives the number read, or -1 with errno set.
ssize_t ReadFully(int fd, std::uint8_t* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, into + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

class FileCloser {
public:
    explicit FileCloser(int fd) : fd_(fd) {}
    ~FileCloser() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    int fd_;
};

} // namespace

Result<void> SettingsStore::Save(const std::filesystem::path& path) {
    StoreSyncGuard guard(*sync_);
    return SaveLocked(path);
}

Result<void> SettingsStore::SaveLocked(const std::filesystem::path& path) {
    if (sections_.empty())
        return Fail(settings_error::kNoSections);
    if (path.empty())
        return Fail(settings_error::kBadArgument);
    std::vector<std::uint8_t> file;
    if (auto made = SerializeLocked(file); !made)
        return made;
    const std::span<const std::uint8_t> parts[] = {file};
    const FileOutcome written = ReplaceFileAtomically(path, parts);
    if (!written.Ok())
        return Fail(written.code, written.system);
    counterSeen_ = sync_->RecordSave();
    return Succeed();
}

Result<std::vector<std::uint8_t>> SettingsStore::SaveToBytes() {
    StoreSyncGuard guard(*sync_);
    if (sections_.empty()) {
        (void)Fail(settings_error::kNoSections);
        return Error{settings_error::kNoSections};
    }
    std::vector<std::uint8_t> file;
    if (auto made = SerializeLocked(file); !made)
        return Error{made.ErrorCode()};
    (void)Succeed();
    return file;
}

Result<void> SettingsStore::SerializeLocked(std::vector<std::uint8_t>& file) {
    if (bodySize_ > kMaxFileSize)
        return Fail(settings_error::kOutOfMemory);
    // Header and body are assembled in one block; the slack covers the growth
    // of the body by encryption, so nothing is reallocated.
    try {
        file.assign(kHeaderSize + bodySize_ + kCipherSlack, 0);
    } catch (const std::bad_alloc&) {
        return Fail(settings_error::kOutOfMemory, ENOMEM);
    }
    std::uint8_t* header = file.data();
    StoreLe32(header, kSignature1);
    StoreLe32(header + 4, kSignature2);
    StoreLe32(header + 8, cipher_ != nullptr ? 1 : 0);
    StoreLe32(header + 12, static_cast<std::uint32_t>(sections_.size()));

    std::uint8_t* const body = file.data() + kHeaderSize;
    std::uint8_t* at = body;
    for (const auto& [name, section] : sections_) {
        PutName(at, name);
        StoreLe32(at + kNameField, static_cast<std::uint32_t>(section.keys.size()));
        at += kSectionRecord;
        for (const auto& [key, value] : section.keys) {
            PutName(at, key);
            StoreLe32(at + kNameField, value.type);
            StoreLe32(at + kNameField + 4, static_cast<std::uint32_t>(value.bytes.size()));
            at += kKeyRecord;
            if (!value.bytes.empty())
                std::memcpy(at, value.bytes.data(), value.bytes.size());
            at += value.bytes.size();
        }
    }
    std::uint32_t length = static_cast<std::uint32_t>(at - body);
    if (cipher_ != nullptr &&
        !cipher_->Encrypt(body, length, static_cast<std::uint32_t>(bodySize_ + kCipherSlack), true))
        return Fail(settings_error::kCipherFailed);
    file.resize(kHeaderSize + length);
    return Ok();
}

Result<void> SettingsStore::Load(const std::filesystem::path& path, bool clearFirst) {
    StoreSyncGuard guard(*sync_);
    return LoadLocked(path, clearFirst);
}

Result<void> SettingsStore::LoadLocked(const std::filesystem::path& path, bool clearFirst) {
    if (clearFirst)
        ClearLocked();
    const std::string& text = path.native();
    if (text.empty())
        return Fail(settings_error::kBadArgument);
    if (text.find_first_of("*?") != std::string::npos)
        return Fail(settings_error::kBadFileName);
    RemoveStaleTemporaries(path);

    // Not blocking, so that a pipe at the path cannot hang the store.
    const int fd = ::open(text.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Fail(settings_error::kFileMissing, static_cast<std::uint32_t>(errno));
    FileCloser closer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Fail(settings_error::kReadFailed, static_cast<std::uint32_t>(errno));
    if (S_ISDIR(st.st_mode))
        return Fail(settings_error::kBadFileName, EISDIR);
    if (!S_ISREG(st.st_mode))
        return Fail(settings_error::kFileMissing, EINVAL);

    // The block is sized from the file's real size, never from a count or
    // length inside it.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxFileSize)
        return Fail(settings_error::kOutOfMemory, EFBIG);
    std::vector<std::uint8_t> file;
    try {
        file.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        return Fail(settings_error::kOutOfMemory, ENOMEM);
    }
    const ssize_t got = ReadFully(fd, file.data(), file.size());
    if (got < 0)
        return Fail(settings_error::kReadFailed, static_cast<std::uint32_t>(errno));
    // A file that shrank since fstat: what is there is all there is.
    file.resize(static_cast<std::size_t>(got));
    return LoadFromBytesLocked(file);
}

Result<void> SettingsStore::LoadFromBytes(std::span<const std::uint8_t> file, bool clearFirst) {
    StoreSyncGuard guard(*sync_);
    if (clearFirst)
        ClearLocked();
    std::vector<std::uint8_t> copy(file.begin(), file.end());
    return LoadFromBytesLocked(copy);
}

Result<void> SettingsStore::LoadFromBytesLocked(std::vector<std::uint8_t>& file) {
    if (file.size() < kHeaderSize)
        return Fail(settings_error::kFileTooShort);
    const std::uint8_t* header = file.data();
    if (LoadLe32(header) != kSignature1 || LoadLe32(header + 4) != kSignature2)
        return Fail(settings_error::kBadSignature);
    const bool encrypted = LoadLe32(header + 8) != 0;
    if (encrypted && cipher_ == nullptr)
        return Fail(settings_error::kNoCipherForFile);
    const std::uint32_t sectionCount = LoadLe32(header + 12);
    if (file.size() - kHeaderSize > std::numeric_limits<std::uint32_t>::max())
        return Fail(settings_error::kOutOfMemory);

    std::uint8_t* body = file.data() + kHeaderSize;
    std::uint32_t plain = static_cast<std::uint32_t>(file.size() - kHeaderSize);
    if (encrypted && !cipher_->Decrypt(body, plain, true))
        return Fail(settings_error::kDecryptFailed);
    Result<void> parsed = ParseBodyLocked(body, plain, sectionCount);
    if (!parsed)
        return parsed;
    counterSeen_ = sync_->Counter();
    return Succeed();
}

Result<void> SettingsStore::ParseBodyLocked(const std::uint8_t* body, std::size_t size,
                                            std::uint32_t sections) {
    const ByteView view(body, size);
    std::size_t at = 0;
    for (std::uint32_t s = 0; s < sections; ++s) {
        if (!view.Has(at, kSectionRecord))
            return Fail(settings_error::kFileTooShort);
        const auto sectionName = TakeName(body + at);
        if (!sectionName)
            return Fail(settings_error::kBadArgument);
        const std::uint32_t keys = LoadLe32(body + at + kNameField);
        at += kSectionRecord;
        // A section the store has already keeps its own keys; the file's are
        // read past.
        const bool take = sections_.find(std::string(*sectionName)) == sections_.end();
        if (take) {
            if (!AddSectionLocked(*sectionName))
                return Fail(lastError_.code);
        }
        for (std::uint32_t k = 0; k < keys; ++k) {
            if (!view.Has(at, kKeyRecord))
                return Fail(settings_error::kFileTooShort);
            const auto keyName = TakeName(body + at);
            if (!keyName)
                return Fail(settings_error::kBadArgument);
            const std::uint32_t type = LoadLe32(body + at + kNameField);
            const std::uint32_t length = LoadLe32(body + at + kNameField + 4);
            at += kKeyRecord;
            if (!view.Has(at, length))
                return Fail(settings_error::kFileTooShort);
            if (take) {
                // A key that is already there (twice in the file) stays as it was.
                const Result<void> added = AddKeyLocked(*keyName, type, length, body + at);
                if (!added && added.ErrorCode() != settings_error::kKeyExists)
                    return Fail(added.ErrorCode());
            }
            at += length;
        }
    }
    return Succeed();
}

} // namespace quillet
