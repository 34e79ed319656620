#include "app/settings/store_sync.h"

#include "app/settings/settings_errors.h"
#include "base/bytes.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/named_mutex.h"
#include "platform/kernel/shared_block.h"

#include <mutex>
#include <unistd.h>

namespace quillet {

namespace {

constexpr std::size_t kBlockSize = 8; // process id of the last saver, save counter

std::uint32_t OwnProcessId() {
    return static_cast<std::uint32_t>(::getpid());
}

// A store serialised across processes by its named mutex, with the shared block
// when it could be had.
class NamedStoreSync final : public StoreSync {
public:
    NamedStoreSync(NamedMutexHandle mutex, SharedBlockHandle block)
        : mutex_(std::move(mutex)), block_(std::move(block)) {}

    // A wait that failed (the lock file could not be locked) leaves the thread
    // without ownership, and the matching Unlock then releases nothing. Nested
    // waits of an owner always succeed.
    void Lock() override { (void)mutex_->Wait(kInfinite); }
    void Unlock() override {
        if (mutex_->OwnedByCallingThread())
            mutex_->Release();
    }
    std::uint32_t Counter() const override {
        return block_ ? LoadLe32(block_->Bytes().data() + 4) : 0;
    }
    std::uint32_t RecordSave() override {
        if (!block_)
            return 0;
        std::uint8_t* bytes = block_->Bytes().data();
        const std::uint32_t counter = LoadLe32(bytes + 4) + 1;
        StoreLe32(bytes, OwnProcessId());
        StoreLe32(bytes + 4, counter);
        return counter;
    }

    void InitialiseNewBlock() {
        if (block_ && !block_->Existed()) {
            StoreLe32(block_->Bytes().data(), OwnProcessId());
            StoreLe32(block_->Bytes().data() + 4, 0);
        }
    }

private:
    NamedMutexHandle mutex_;
    SharedBlockHandle block_;
};

// A store private to the process: a recursive lock, no shared block.
class LocalStoreSync final : public StoreSync {
public:
    void Lock() override { lock_.lock(); }
    void Unlock() override { lock_.unlock(); }
    std::uint32_t Counter() const override { return counter_; }
    std::uint32_t RecordSave() override { return ++counter_; }

private:
    std::recursive_mutex lock_;
    std::uint32_t counter_ = 0;
};

} // namespace

std::unique_ptr<StoreSync> StoreSync::Create(const std::string& storeName, bool shared,
                                             std::uint32_t& error, std::uint32_t& system) {
    error = 0;
    system = 0;
    if (!shared)
        return std::make_unique<LocalStoreSync>();
    NamedMutexHandle mutex = NamedMutex::Create("_@" + storeName + "@_");
    if (!mutex) {
        error = settings_error::kSharedBlockFailed;
        system = GetLastError();
        return std::make_unique<LocalStoreSync>();
    }
    std::unique_ptr<NamedStoreSync> sync;
    // The block is created and, when new, initialised under the mutex, so two
    // processes starting at once agree on who set it up.
    {
        NamedMutexLock hold(mutex.get());
        SharedBlockHandle block = SharedBlock::Create("SHD_" + storeName, kBlockSize);
        if (!block) {
            error = settings_error::kSharedBlockFailed;
            system = GetLastError();
        }
        sync = std::make_unique<NamedStoreSync>(mutex, std::move(block));
        sync->InitialiseNewBlock();
    }
    return sync;
}

} // namespace quillet
