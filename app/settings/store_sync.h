#pragma once

// The cross-process objects of a SettingsStore named N: the mutex "_@N@_" that
// every operation holds, and the 8-byte shared block "SHD_N" with the process
// identifier of the last saver and the save counter.

#include <cstdint>
#include <memory>
#include <string>

namespace quillet {

class StoreSync {
public:
    // Creates (or opens) the named objects of store `storeName`. Without
    // `shared` the store is serialised within the process only and has no
    // shared block. `error` receives 0, or 79 when the shared block could not be
    // had (the store then works without it), with the system's code in `system`.
    static std::unique_ptr<StoreSync> Create(const std::string& storeName, bool shared,
                                             std::uint32_t& error, std::uint32_t& system);
    virtual ~StoreSync() = default;

    // Recursive, owned per thread; waits without time limit.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;

    // The shared save counter (0 without a shared block). Call with the lock held.
    [[nodiscard]] virtual std::uint32_t Counter() const = 0;
    // Increments the counter and stores the own process identifier; gives the
    // new counter. Call with the lock held.
    virtual std::uint32_t RecordSave() = 0;
};

// Holds a StoreSync's lock for a scope.
class StoreSyncGuard {
public:
    explicit StoreSyncGuard(StoreSync& sync) : sync_(sync) { sync_.Lock(); }
    ~StoreSyncGuard() { sync_.Unlock(); }
    StoreSyncGuard(const StoreSyncGuard&) = delete;
    StoreSyncGuard& operator=(const StoreSyncGuard&) = delete;

private:
    StoreSync& sync_;
};

} // namespace quillet
