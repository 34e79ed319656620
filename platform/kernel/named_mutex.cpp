#include "platform/kernel/named_mutex.h"

#include "platform/kernel/last_error.h"
#include "platform/kernel/text.h"
#include "platform/kernel/time.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <unistd.h>

namespace quillet {
namespace {

struct NamedMutexes {
    std::mutex mutex;
    std::map<std::u16string, std::weak_ptr<NamedMutex>> byName;
};

NamedMutexes& Table() {
    static NamedMutexes* table = new NamedMutexes;
    return *table;
}

} // namespace

NamedMutexHandle NamedMutex::Create(std::string_view utf8Name, bool initiallyOwned) {
    return Create(FromUtf8(utf8Name), initiallyOwned);
}

NamedMutexHandle NamedMutex::Create(std::u16string_view name, bool initiallyOwned) {
    if (name.empty()) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    NamedMutexHandle result;
    std::uint32_t lastError = kErrorSuccess;
    {
        NamedMutexes& table = Table();
        std::lock_guard lock(table.mutex);
        const std::u16string key(name);
        if (auto it = table.byName.find(key); it != table.byName.end())
            result = it->second.lock();
        if (result) {
            lastError = kErrorAlreadyExists;
        } else {
            detail::ObjectGuard guard;
            if (!guard.Ok()) {
                SetLastError(kErrorPathNotFound);
                return nullptr;
            }
            const std::string escaped = detail::EscapeObjectName(name);
            const auto presenceFile = guard.Folder() / ("mutex-" + escaped);
            if (detail::IsLockedByAnyone(presenceFile))
                lastError = kErrorAlreadyExists;
            detail::FileDescriptor presence = detail::HoldPresence(presenceFile);
            const auto lockFile = guard.Folder() / ("mutex-" + escaped + ".lock");
            detail::FileDescriptor ownership(
                ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (!presence.Valid() || !ownership.Valid()) {
                SetLastError(kErrorAccessDenied);
                return nullptr;
            }
            result = std::make_shared<NamedMutex>(Passkey{}, key, std::move(presence),
                                                  std::move(ownership));
            table.byName[key] = result;
        }
    }
    if (initiallyOwned && result->Wait(kInfinite) == WaitResult::Failed) {
        SetLastError(kErrorGenFailure);
        return nullptr;
    }
    SetLastError(lastError);
    return result;
}

NamedMutex::NamedMutex(Passkey, std::u16string name, detail::FileDescriptor presence,
                       detail::FileDescriptor ownership)
    : name_(std::move(name)), presence_(std::move(presence)), ownership_(std::move(ownership)) {}

NamedMutex::~NamedMutex() {
    NamedMutexes& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.byName.find(name_);
    if (it != table.byName.end() && it->second.expired())
        table.byName.erase(it);
}

bool NamedMutex::AcquireFileLock(std::uint32_t timeoutMs) {
    const int fd = ownership_.Get();
    if (timeoutMs == kInfinite) {
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        return rc == 0;
    }
    // flock has no timed form: poll, backing off from 1 ms to 10 ms.
    const std::uint64_t start = QueryPerformanceCounter();
    const std::uint64_t limit = static_cast<std::uint64_t>(timeoutMs) * 1000000ULL;
    std::uint32_t pause = 1;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        const std::uint64_t elapsed = QueryPerformanceCounter() - start;
        if (elapsed >= limit)
            return false;
        const std::uint64_t leftMs = (limit - elapsed + 999999) / 1000000;
        Sleep(static_cast<std::uint32_t>(std::min<std::uint64_t>(pause, leftMs)));
        pause = std::min<std::uint32_t>(pause * 2, 10);
    }
}

WaitResult NamedMutex::Wait(std::uint32_t timeoutMs) {
    const auto self = std::this_thread::get_id();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(mutex_);
    if (owner_ == self && !acquiring_) {
        if (depth_ == 0xFFFFFFFF) {
            SetLastError(kErrorGenFailure);
            return WaitResult::Failed;
        }
        ++depth_;
        return WaitResult::Signaled;
    }
    const auto free = [this] { return owner_ == std::thread::id{}; };
    if (timeoutMs == kInfinite) {
        released_.wait(lock, free);
    } else if (!released_.wait_until(lock, deadline, free)) {
        return WaitResult::Timeout;
    }
    // Ours within the process; now take the other processes' turn. Other threads
    // of this process wait on `released_` meanwhile.
    owner_ = self;
    acquiring_ = true;
    lock.unlock();
    std::uint32_t left = kInfinite;
    if (timeoutMs != kInfinite) {
        const auto now = std::chrono::steady_clock::now();
        left = now >= deadline
                   ? 0
                   : static_cast<std::uint32_t>(
                         std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
    }
    const bool locked = AcquireFileLock(left);
    lock.lock();
    acquiring_ = false;
    if (!locked) {
        owner_ = {};
        lock.unlock();
        released_.notify_one();
        return WaitResult::Timeout;
    }
    depth_ = 1;
    return WaitResult::Signaled;
}

bool NamedMutex::Release() {
    std::unique_lock lock(mutex_);
    if (owner_ != std::this_thread::get_id() || acquiring_ || depth_ == 0) {
        SetLastError(kErrorNotOwner);
        return false;
    }
    if (--depth_ > 0)
        return true;
    ::flock(ownership_.Get(), LOCK_UN);
    owner_ = {};
    lock.unlock();
    released_.notify_one();
    return true;
}

bool NamedMutex::OwnedByCallingThread() const {
    std::lock_guard lock(mutex_);
    return owner_ == std::this_thread::get_id() && !acquiring_ && depth_ > 0;
}

} // namespace quillet
