#pragma once

// Events: manual-reset or auto-reset, optionally named.
//
// Within a process a name stands for one object: creating or opening it again
// gives the same event, and creating it again sets the last error to 183
// (kErrorAlreadyExists). Across processes a name is visible as existence only:
// while any process holds an event of that name, creating it elsewhere reports
// 183 and opening it succeeds, but each process signals and waits on its own
// object. The application's single-instance event and the driver's start-up
// check rely on exactly that.

#include "platform/kernel/named_object_files.h"
#include "platform/kernel/wait_result.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace quillet {

class Event;
using EventHandle = std::shared_ptr<Event>;

class Event {
    struct Passkey {};

public:
    // Creates an event (empty name: unnamed). Sets the last error to 0, or to
    // 183 when a named event existed already (the existing one is returned
    // within the process; the flags are then ignored). Null on failure with the
    // last error set.
    static EventHandle Create(bool manualReset, bool initiallySignaled,
                              std::u16string_view name = {});

    // Opens an existing named event. Null with last error 2 when no process holds it.
    static EventHandle Open(std::u16string_view name);

    // True while some process holds an event of this name.
    [[nodiscard]] static bool Exists(std::u16string_view name);

    Event(Passkey, bool manualReset, bool signaled, std::u16string name,
          detail::FileDescriptor presence);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Signals the event: a manual-reset event stays signalled and releases every
    // waiter; an auto-reset event releases one waiter and resets itself.
    void Set();
    void Reset();

    // Waits up to `timeoutMs` milliseconds (kInfinite: no limit; 0: just test).
    [[nodiscard]] WaitResult Wait(std::uint32_t timeoutMs);

    [[nodiscard]] bool IsSignaled() const;
    [[nodiscard]] bool ManualReset() const { return manualReset_; }
    [[nodiscard]] const std::u16string& Name() const { return name_; }

private:
    const bool manualReset_;
    const std::u16string name_;
    detail::FileDescriptor presence_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool signaled_;
};

} // namespace quillet
