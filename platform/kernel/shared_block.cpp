#include "platform/kernel/shared_block.h"

#include "platform/kernel/last_error.h"
#include "platform/kernel/text.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {
namespace {

// "/quillet-<uid>-<folder hash>-<hash of name>": the runtime folder's hash keeps
// test runs with their own XDG_RUNTIME_DIR apart from each other.
std::string ShmName(const std::filesystem::path& folder, std::u16string_view name) {
    char text[96];
    std::snprintf(text, sizeof text, "/quillet-%u-%016llx-%016llx", static_cast<unsigned>(getuid()),
                  static_cast<unsigned long long>(detail::HashBytes(folder.string())),
                  static_cast<unsigned long long>(detail::HashBytes(ToUtf8(name))));
    return text;
}

} // namespace

SharedBlockHandle SharedBlock::Create(std::string_view utf8Name, std::size_t size) {
    return Create(FromUtf8(utf8Name), size);
}

SharedBlockHandle SharedBlock::Create(std::u16string_view name, std::size_t size) {
    if (name.empty() || size == 0) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    detail::ObjectGuard guard;
    if (!guard.Ok()) {
        SetLastError(kErrorPathNotFound);
        return nullptr;
    }
    const std::string shmName = ShmName(guard.Folder(), name);
    const auto presenceFile = guard.Folder() / ("block-" + detail::EscapeObjectName(name));
    const bool existed = detail::IsLockedByAnyone(presenceFile);
    if (!existed)
        ::shm_unlink(shmName.c_str()); // left by a holder that crashed
    detail::FileDescriptor fd(
        ::shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC | (existed ? 0 : O_CREAT | O_EXCL), 0600));
    if (!fd.Valid()) {
        SetLastError(errno == ENOMEM ? kErrorNotEnoughMemory : kErrorAccessDenied);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || (static_cast<std::size_t>(st.st_size) < size &&
                                        ::ftruncate(fd.Get(), static_cast<off_t>(size)) != 0)) {
        if (!existed)
            ::shm_unlink(shmName.c_str());
        SetLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
    if (base == MAP_FAILED) {
        if (!existed)
            ::shm_unlink(shmName.c_str());
        SetLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    detail::FileDescriptor presence = detail::HoldPresence(presenceFile);
    if (!presence.Valid()) {
        ::munmap(base, size);
        if (!existed)
            ::shm_unlink(shmName.c_str());
        SetLastError(kErrorAccessDenied);
        return nullptr;
    }
    SetLastError(existed ? kErrorAlreadyExists : kErrorSuccess);
    return std::make_unique<SharedBlock>(Passkey{}, shmName, presenceFile, std::move(presence),
                                         base, size, existed);
}

SharedBlock::SharedBlock(Passkey, std::string shmName, std::filesystem::path presenceFile,
                         detail::FileDescriptor presence, void* base, std::size_t size,
                         bool existed)
    : shmName_(std::move(shmName)), presenceFile_(std::move(presenceFile)),
      presence_(std::move(presence)), base_(base), size_(size), existed_(existed) {}

SharedBlock::~SharedBlock() {
    ::munmap(base_, size_);
    detail::ObjectGuard guard;
    presence_.Reset();
    // The last holder removes the memory; under the guard nobody can be
    // opening it meanwhile.
    if (guard.Ok() && !detail::IsLockedByAnyone(presenceFile_))
        ::shm_unlink(shmName_.c_str());
}

} // namespace quillet
