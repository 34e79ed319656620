#pragma once

// The memory of a record ring: its record bytes, and beside them the pages
// through which a reader in another process can follow it (abi/shared_ring.h
// has the layout). The bytes live in a memory file when one can be had, so
// that the ring can be handed to such a reader; otherwise in private memory,
// which serves the driver's own reads alone.
//
// The writer's side of the sharing lives here: it publishes its offsets and
// read settings on its page, wakes a reader that sleeps, and takes the
// reader's offset from the reader's page, which it never trusts (the ring
// checks it before use).

#include <chrono>
#include <cstdint>
#include <memory>

namespace quillet::driver {

class RingMemory {
public:
    // `size` zeroed record bytes (size > 0); nullptr when no memory can be had.
    static std::shared_ptr<RingMemory> Create(std::uint32_t size);
    ~RingMemory();
    RingMemory(const RingMemory&) = delete;
    RingMemory& operator=(const RingMemory&) = delete;

    [[nodiscard]] std::uint8_t* Records() const { return records_; }
    [[nodiscard]] std::uint32_t Size() const { return size_; }

    // The offsets on the writer's page: `end` first, then `write` with release.
    void PublishOffsets(std::uint32_t write, std::uint32_t end);
    void PublishReadSettings(std::uint32_t minToCopy, std::uint32_t timeoutMs);

    // Hands the memory to a reader elsewhere: two new descriptors the caller
    // owns (the ring file read-only, the reader file), the reader's offset set
    // to `read`. False for private memory or memory that ended.
    bool Share(std::uint32_t read, int& ringFile, int& readerFile);
    [[nodiscard]] bool Shared() const { return shared_; }

    // The reader's offset as the reader left it: untrusted.
    [[nodiscard]] std::uint32_t ReaderOffset() const;
    // Wakes the reader when it sleeps. The write offset was published before.
    void WakeReader();
    // Waits (at most `limit`) for the reader's offset to change from `seen`.
    void WaitForReader(std::uint32_t seen, std::chrono::nanoseconds limit);

    // The writer is done with this memory for good: a reader sees the end and
    // is woken; the record bytes of a shared file are given back, since the
    // reader may keep its mapping as long as it likes. Private memory stays
    // usable by the ring that owns it.
    void End();
    [[nodiscard]] bool Ended() const { return ended_; }

    struct Passkey {};
    RingMemory(Passkey, std::uint32_t size);

private:
    [[nodiscard]] std::uint32_t* RingWord(std::uint32_t offset) const;
    [[nodiscard]] std::uint32_t* ReaderWord(std::uint32_t offset) const;

    std::uint32_t size_ = 0;
    int ringFile_ = -1;   // -1: private memory
    int readerFile_ = -1; // made when the memory is first shared
    std::uint8_t* ringPage_ = nullptr;
    std::uint8_t* readerPage_ = nullptr;
    std::uint8_t* records_ = nullptr;
    std::size_t mappedBytes_ = 0;
    bool shared_ = false;
    bool ended_ = false;
};

} // namespace quillet::driver
