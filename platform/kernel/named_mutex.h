#pragma once

// Named mutexes that serialise threads and processes.
//
// A mutex is owned by one thread at a time and is recursive: the owner may wait
// again and must release as often as it waited. Across processes the owning
// process holds an exclusive lock on a file in the runtime folder, so a process
// that ends while owning releases it; its next owner simply gets it (Signaled).
// A thread that ends while owning keeps the mutex owned: release before
// leaving a thread.

#include "platform/kernel/named_object_files.h"
#include "platform/kernel/wait_result.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace quillet {

class NamedMutex;
using NamedMutexHandle = std::shared_ptr<NamedMutex>;

class NamedMutex {
    struct Passkey {};

public:
    // Creates or opens the mutex `name` (e.g. "_@QUILLETCFGFILE@_"). Sets the
    // last error to 0, or 183 when some process held it already. With
    // `initiallyOwned` the calling thread waits for it before this returns.
    // Null on failure with the last error set.
    static NamedMutexHandle Create(std::u16string_view name, bool initiallyOwned = false);
    static NamedMutexHandle Create(std::string_view utf8Name, bool initiallyOwned = false);

    NamedMutex(Passkey, std::u16string name, detail::FileDescriptor presence,
               detail::FileDescriptor ownership);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Waits up to `timeoutMs` (kInfinite: no limit) for ownership.
    [[nodiscard]] WaitResult Wait(std::uint32_t timeoutMs);

    // Gives up one level of ownership. False, last error 288 (kErrorNotOwner),
    // when the calling thread does not own the mutex.
    bool Release();

    [[nodiscard]] bool OwnedByCallingThread() const;
    [[nodiscard]] const std::u16string& Name() const { return name_; }

private:
    bool AcquireFileLock(std::uint32_t timeoutMs);

    const std::u16string name_;
    detail::FileDescriptor presence_;
    detail::FileDescriptor ownership_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::thread::id owner_;
    std::uint32_t depth_ = 0;
    bool acquiring_ = false;
};

// Holds a mutex for a scope: waits without limit on construction, releases on destruction.
class NamedMutexLock {
public:
    explicit NamedMutexLock(NamedMutex* mutex) : mutex_(mutex) {
        if (mutex_ != nullptr) {
            const WaitResult r = mutex_->Wait(kInfinite);
            held_ = r == WaitResult::Signaled || r == WaitResult::Abandoned;
        }
    }
    ~NamedMutexLock() {
        if (held_)
            mutex_->Release();
    }
    NamedMutexLock(const NamedMutexLock&) = delete;
    NamedMutexLock& operator=(const NamedMutexLock&) = delete;
    [[nodiscard]] bool Held() const { return held_; }

private:
    NamedMutex* mutex_;
    bool held_ = false;
};

} // namespace quillet
