#include "driver/ring_memory.h"

#include "abi/shared_ring.h"
#include "platform/kernel/shared_futex.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace quillet::driver {
namespace {

constexpr std::uint32_t kPage = kSharedRingPageBytes;

std::atomic_ref<std::uint32_t> At(std::uint32_t* word) {
    return std::atomic_ref<std::uint32_t>(*word);
}

// A memory file of `bytes`, sealed against resizing: a reader must never be
// able to shrink it under the writer's mapping. -1 when none can be had.
int MemoryFile(const char* name, std::size_t bytes) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint8_t* MapShared(int fd, std::size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
}

} // namespace

RingMemory::RingMemory(Passkey, std::uint32_t size) : size_(size) {}

std::shared_ptr<RingMemory> RingMemory::Create(std::uint32_t size) {
    auto memory = std::make_shared<RingMemory>(Passkey{}, size);
    const std::size_t ringBytes = std::size_t{kPage} + size;
    memory->ringFile_ = MemoryFile("quillet-ring", ringBytes);
    memory->readerFile_ = memory->ringFile_ >= 0 ? MemoryFile("quillet-ring-reader", kPage) : -1;
    if (memory->readerFile_ >= 0) {
        memory->ringPage_ = MapShared(memory->ringFile_, ringBytes);
        memory->readerPage_ = memory->ringPage_ ? MapShared(memory->readerFile_, kPage) : nullptr;
        if (memory->readerPage_ == nullptr && memory->ringPage_ != nullptr)
            ::munmap(memory->ringPage_, ringBytes);
    }
    if (memory->readerPage_ != nullptr) {
        memory->mappedBytes_ = ringBytes;
    } else {
        // Private memory: the same layout, the reader's page after the ring.
        if (memory->ringFile_ >= 0)
            ::close(memory->ringFile_);
        if (memory->readerFile_ >= 0)
            ::close(memory->readerFile_);
        memory->ringFile_ = memory->readerFile_ = -1;
        memory->mappedBytes_ = ringBytes + kPage;
        void* p = ::mmap(nullptr, memory->mappedBytes_, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        memory->ringPage_ = static_cast<std::uint8_t*>(p);
        memory->readerPage_ = memory->ringPage_ + ringBytes;
    }
    memory->records_ = memory->ringPage_ + kPage;
    At(memory->RingWord(kSharedRingSize)).store(size, std::memory_order_relaxed);
    At(memory->RingWord(kSharedRingState)).store(kSharedRingOpen, std::memory_order_relaxed);
    return memory;
}

RingMemory::~RingMemory() {
    End();
    if (ringFile_ >= 0) {
        ::munmap(ringPage_, mappedBytes_);
        ::munmap(readerPage_, kPage);
        ::close(ringFile_);
        ::close(readerFile_);
    } else if (ringPage_ != nullptr) {
        ::munmap(ringPage_, mappedBytes_);
    }
}

std::uint32_t* RingMemory::RingWord(std::uint32_t offset) const {
    // Both pages start on a page boundary and every word on a multiple of
    // four: aligned as an atomic and a futex must be.
    return reinterpret_cast<std::uint32_t*>(ringPage_ + offset);
}

std::uint32_t* RingMemory::ReaderWord(std::uint32_t offset) const {
    return reinterpret_cast<std::uint32_t*>(readerPage_ + offset);
}

void RingMemory::PublishOffsets(std::uint32_t write, std::uint32_t end) {
    At(RingWord(kSharedRingEnd)).store(end, std::memory_order_relaxed);
    At(RingWord(kSharedRingWrite)).store(write, std::memory_order_release);
}

void RingMemory::PublishReadSettings(std::uint32_t minToCopy, std::uint32_t timeoutMs) {
    At(RingWord(kSharedRingMinToCopy)).store(minToCopy, std::memory_order_relaxed);
    At(RingWord(kSharedRingTimeout)).store(timeoutMs, std::memory_order_relaxed);
}

bool RingMemory::Share(std::uint32_t read, int& ringFile, int& readerFile) {
    if (ringFile_ < 0 || ended_)
        return false;
    // A description of its own, opened read-only: the reader can neither map
    // the ring writable nor write, resize or punch the file.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", ringFile_);
    const int readOnly = ::open(path, O_RDONLY | O_CLOEXEC);
    if (readOnly < 0)
        return false;
    const int reader = ::fcntl(readerFile_, F_DUPFD_CLOEXEC, 0);
    if (reader < 0) {
        ::close(readOnly);
        return false;
    }
    At(ReaderWord(kSharedReaderRead)).store(read, std::memory_order_relaxed);
    At(ReaderWord(kSharedReaderSleeping)).store(0, std::memory_order_relaxed);
    shared_ = true;
    ringFile = readOnly;
    readerFile = reader;
    return true;
}

std::uint32_t RingMemory::ReaderOffset() const {
    return At(ReaderWord(kSharedReaderRead)).load(std::memory_order_acquire);
}

void RingMemory::WakeReader() {
    // Pairs with the reader's sleeping word: either it sees the write offset
    // published before this, or this sees it sleeping and wakes it.
    // One wake for each sleep: the first frame after the reader lay down
    // clears its word, the frames behind it cost no system call.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::atomic_ref<std::uint32_t> sleeping = At(ReaderWord(kSharedReaderSleeping));
    if (sleeping.load(std::memory_order_relaxed) == 0 ||
        sleeping.exchange(0, std::memory_order_seq_cst) == 0)
        return;
    At(RingWord(kSharedRingWake)).fetch_add(1, std::memory_order_seq_cst);
    SharedFutexWake(RingWord(kSharedRingWake));
}

void RingMemory::WaitForReader(std::uint32_t seen, std::chrono::nanoseconds limit) {
    // Pairs with the reader: either it sees the word and wakes this, or this
    // sees the offset it published.
    At(RingWord(kSharedRingRoomWanted)).store(1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (ReaderOffset() == seen)
        SharedFutexWait(ReaderWord(kSharedReaderRead), seen, limit);
    At(RingWord(kSharedRingRoomWanted)).store(0, std::memory_order_relaxed);
}

void RingMemory::End() {
    if (ended_ || ringPage_ == nullptr)
        return;
    if (ringFile_ < 0)
        return;
    ended_ = true;
    At(RingWord(kSharedRingState)).store(kSharedRingEnded, std::memory_order_seq_cst);
    if (!shared_)
        return;
    At(RingWord(kSharedRingWake)).fetch_add(1, std::memory_order_seq_cst);
    SharedFutexWake(RingWord(kSharedRingWake));
    (void)::fallocate(ringFile_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, kPage, size_);
}

} // namespace quillet::driver
