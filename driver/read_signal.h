#pragma once

// The signal that carries the receive path's "records are waiting" to a
// reader of the record ring: an auto-reset event. The binding backs it with
// the named event "QLT0EV00"; tests and benchmarks may use LocalReadSignal.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quillet::driver {

class ReadSignal {
public:
    virtual ~ReadSignal() = default;
    virtual void Set() = 0;
    virtual void Reset() = 0;
    // Waits until the signal is set or `timeoutMs` milliseconds have passed;
    // 0 only tests. A set signal that releases the wait resets itself.
    virtual void Wait(std::uint32_t timeoutMs) = 0;
};

// An unnamed auto-reset signal within the process.
class LocalReadSignal final : public ReadSignal {
public:
    void Set() override {
        {
            std::lock_guard lock(mutex_);
            signaled_ = true;
        }
        changed_.notify_one();
    }
    void Reset() override {
        std::lock_guard lock(mutex_);
        signaled_ = false;
    }
    void Wait(std::uint32_t timeoutMs) override {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return signaled_; });
        signaled_ = false;
    }
    [[nodiscard]] bool IsSet() const {
        std::lock_guard lock(mutex_);
        return signaled_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool signaled_ = false;
};

} // namespace quillet::driver
