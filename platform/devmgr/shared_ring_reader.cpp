#include "platform/devmgr/shared_ring_reader.h"

#include "abi/capture_record.h"
#include "abi/control_codes.h"
#include "abi/shared_ring.h"
#include "base/bytes.h"
#include "platform/kernel/shared_futex.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet::devmgr {
namespace {

using namespace quillet::driver;
constexpr std::uint32_t kPage = kSharedRingPageBytes;
// The read offset is published after every block copied, so that the writer
// may reuse the space while a long read goes on.
constexpr std::uint32_t kPublishBlock = 64 * 1024;
// How often a waiting read looks at its event: the ring's futex is all the
// writer wakes.
constexpr std::chrono::milliseconds kEventLook{10};

std::size_t FileBytes(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < 0)
        return 0;
    return static_cast<std::size_t>(info.st_size);
}

} // namespace

std::unique_ptr<SharedRingReader> SharedRingReader::Map(int ringFile, int readerFile) {
    auto reader = std::make_unique<SharedRingReader>(Passkey{});
    const std::size_t ringBytes = FileBytes(ringFile);
    const bool fits = ringBytes > kPage && FileBytes(readerFile) >= kPage;
    void* ring = fits ? ::mmap(nullptr, ringBytes, PROT_READ, MAP_SHARED, ringFile, 0) : MAP_FAILED;
    void* page = ring != MAP_FAILED
                     ? ::mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_SHARED, readerFile, 0)
                     : MAP_FAILED;
    ::close(ringFile);
    ::close(readerFile);
    if (page == MAP_FAILED) {
        if (ring != MAP_FAILED)
            ::munmap(ring, ringBytes);
        return nullptr;
    }
    reader->ring_ = static_cast<const std::uint8_t*>(ring);
    reader->ringBytes_ = ringBytes;
    reader->reader_ = static_cast<std::uint8_t*>(page);
    const std::uint32_t size = reader->Word(kSharedRingSize);
    if (size == 0 || size > ringBytes - kPage)
        return nullptr; // the destructor unmaps both
    reader->size_ = size;
    reader->read_ = std::atomic_ref<std::uint32_t>(*reader->ReaderWord(kSharedReaderRead)).load();
    if (reader->read_ >= size || reader->read_ % 4 != 0)
        return nullptr;
    return reader;
}

SharedRingReader::~SharedRingReader() {
    if (ring_ != nullptr)
        ::munmap(const_cast<std::uint8_t*>(ring_), ringBytes_);
    if (reader_ != nullptr)
        ::munmap(reader_, kPage);
}

const std::uint32_t* SharedRingReader::RingWord(std::uint32_t offset) const {
    // Page-aligned mappings, words on multiples of four.
    return reinterpret_cast<const std::uint32_t*>(ring_ + offset);
}

std::uint32_t* SharedRingReader::ReaderWord(std::uint32_t offset) const {
    return reinterpret_cast<std::uint32_t*>(reader_ + offset);
}

std::uint32_t SharedRingReader::Word(std::uint32_t offset) const {
    // atomic_ref needs a non-const object; the mapping is read-only and the
    // load never writes.
    return std::atomic_ref<std::uint32_t>(*const_cast<std::uint32_t*>(RingWord(offset)))
        .load(std::memory_order_acquire);
}

bool SharedRingReader::Ended() const {
    return Word(kSharedRingState) != kSharedRingOpen;
}

void SharedRingReader::PublishRead(std::uint32_t read) {
    read_ = read;
    std::atomic_ref<std::uint32_t>(*ReaderWord(kSharedReaderRead))
        .store(read, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (Word(kSharedRingRoomWanted) != 0)
        SharedFutexWake(ReaderWord(kSharedReaderRead));
}

void SharedRingReader::EndWaitsOn(EventHandle event) {
    std::lock_guard lock(mutex_);
    event_ = std::move(event);
}

void SharedRingReader::WaitForRecords(std::uint32_t read) {
    const std::uint32_t timeout = Word(kSharedRingTimeout);
    if (timeout == kReadNeverWaits)
        return;
    // As the driver's reads: a setting from before this read does not count.
    if (event_)
        event_->Reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    std::atomic_ref<std::uint32_t> sleeping(*ReaderWord(kSharedReaderSleeping));
    for (;;) {
        const std::uint32_t wake = Word(kSharedRingWake);
        sleeping.store(1, std::memory_order_seq_cst);
        // Pairs with the writer's WakeReader: it publishes the write offset,
        // then looks at the sleeping word.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const std::uint32_t waiting = Word(kSharedRingWrite) - read;
        if (waiting > Word(kSharedRingMinToCopy) || Ended())
            break;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero())
            break;
        SharedFutexWait(RingWord(kSharedRingWake), wake,
                        event_ ? std::min<std::chrono::nanoseconds>(left, kEventLook) : left);
        if (event_ && event_->Wait(0) == WaitResult::Signaled)
            break;
    }
    sleeping.store(0, std::memory_order_relaxed);
}

void SharedRingReader::CopyOut(std::uint8_t* out, std::uint32_t from, std::uint32_t count) {
    std::uint32_t done = 0;
    while (done < count) {
        const std::uint32_t block = std::min(count - done, kPublishBlock);
        std::memcpy(out + done, ring_ + kPage + from + done, block);
        done += block;
        if (done < count)
            PublishRead(from + done);
    }
    PublishRead(from + count);
}

SharedRingReader::Outcome SharedRingReader::Read(std::uint8_t* out, std::uint32_t length) {
    std::lock_guard lock(mutex_);
    if (Ended())
        return {true, 0};
    const std::uint32_t read = read_;
    std::uint32_t write = Word(kSharedRingWrite);
    if (write - read <= Word(kSharedRingMinToCopy)) {
        WaitForRecords(read);
        if (Ended())
            return {true, 0};
        write = Word(kSharedRingWrite);
    }
    // The writer's offsets come from another process: anything outside the
    // ring ends the file here, and the caller asks the driver.
    const std::uint32_t end = std::min(Word(kSharedRingEnd), size_);
    if (write >= size_ || write % 4 != 0 || end % 4 != 0)
        return {true, 0};
    if (read == write)
        return {false, 0};

    if (write > read) {
        if (write - read < length) {
            CopyOut(out, read, write - read);
            return {false, write - read};
        }
    } else {
        const std::uint32_t above = end >= read ? end - read : 0;
        if (above < length) {
            CopyOut(out, read, above);
            PublishRead(0);
            return {false, above};
        }
    }

    // Whole records, as many as fit; a record never splits across two reads.
    // The bytes are copied first and the records walked in the copy, which
    // the writer cannot change under the walk; the read offset moves to the
    // last whole record, and what was copied past it stays for the next read.
    const bool wrapped = write < read;
    const std::uint32_t segmentEnd = wrapped ? end : write;
    const std::uint32_t count = std::min(segmentEnd - read, length);
    std::memcpy(out, ring_ + kPage + read, count);
    const std::uint32_t position = WholeRecordBytes(out, count);
    PublishRead(wrapped && read + position == segmentEnd ? 0 : read + position);
    return {false, position};
}

} // namespace quillet::devmgr
