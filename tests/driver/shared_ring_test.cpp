// The binding's ring shared with a reader elsewhere: the driver's side
// (RecordRing::Share) and the reader's (SharedRingReader) in one process,
// each with only the two files between them, as across the driver host.

#include "abi/control_codes.h"
#include "abi/shared_ring.h"
#include "platform/devmgr/shared_ring_reader.h"
#include "tests/driver/ring_test_support.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quillet::driver {
namespace {

using devmgr::SharedRingReader;
using testing::IsSequencedFramePrefix;
using testing::SequencedFrame;
using testing::StoreFrame;
using testing::WalkRecords;

struct SharedRing {
    LocalReadSignal signal;
    RecordRing ring{signal};
    std::unique_ptr<SharedRingReader> reader;
    int readerFile = -1; // the test's own view of the reader's page

    explicit SharedRing(std::uint32_t size, std::uint32_t timeoutMs = kReadNeverWaits) {
        EXPECT_TRUE(ring.SetBufferSize(size));
        ring.SetReadTimeout(timeoutMs);
        Share();
    }
    ~SharedRing() {
        if (readerFile >= 0)
            ::close(readerFile);
    }
    void Share() {
        int ringFile = -1;
        int readerPage = -1;
        ASSERT_TRUE(ring.Share(ringFile, readerPage));
        if (readerFile >= 0)
            ::close(readerFile);
        readerFile = ::fcntl(readerPage, F_DUPFD_CLOEXEC, 0);
        reader = SharedRingReader::Map(ringFile, readerPage);
        ASSERT_NE(reader, nullptr);
    }
    std::vector<std::uint8_t> Read(std::uint32_t length, bool* ended = nullptr) {
        std::vector<std::uint8_t> out(length);
        const SharedRingReader::Outcome got = reader->Read(out.data(), length);
        if (ended != nullptr)
            *ended = got.ended;
        out.resize(got.bytes);
        return out;
    }
};

// The sequence numbers of the records in `bytes`, checking each one whole.
std::vector<std::uint32_t> Sequences(const std::vector<std::uint8_t>& bytes) {
    bool ok = false;
    std::vector<std::uint32_t> sequences;
    for (const auto& record : WalkRecords(bytes, &ok)) {
        const std::uint32_t sequence = LoadBe32(record.bytes.data());
        EXPECT_TRUE(IsSequencedFramePrefix(record.bytes, sequence));
        sequences.push_back(sequence);
    }
    EXPECT_TRUE(ok);
    return sequences;
}

TEST(SharedRing, RecordsReachTheReaderWholeAndInOrderAcrossWraps) {
    // Read lengths from the largest record's worth to the whole ring, with
    // frames of sizes that wrap at different places each pass.
    for (const std::uint32_t readLength : {360u, 777u, 1024u, 8192u}) {
        SharedRing shared(4096);
        std::uint32_t next = 0;
        std::uint32_t expected = 0;
        for (int round = 0; round < 200; ++round) {
            for (int i = 0; i < 3; ++i) {
                const auto frame = SequencedFrame(next, 40 + (next * 37) % 300);
                if (StoreFrame(shared.ring, frame) == kNdisStatusSuccess)
                    ++next;
            }
            for (std::uint32_t s : Sequences(shared.Read(readLength)))
                EXPECT_EQ(s, expected++) << "read length " << readLength;
        }
        for (;;) {
            const auto sequences = Sequences(shared.Read(readLength));
            if (sequences.empty())
                break;
            for (std::uint32_t s : sequences)
                EXPECT_EQ(s, expected++);
        }
        EXPECT_EQ(expected, next) << "read length " << readLength;
        EXPECT_GT(next, 200u); // a dozen wraps and more
        EXPECT_TRUE(shared.ring.CheckInvariants());
    }
}

TEST(SharedRing, TheDriversOwnReadsFindNothingWhileTheRingIsShared) {
    SharedRing shared(4096);
    ASSERT_EQ(StoreFrame(shared.ring, SequencedFrame(1, 100)), kNdisStatusSuccess);
    std::vector<std::uint8_t> out(4096);
    EXPECT_EQ(shared.ring.Read(out.data(), 4096), 0u);
    EXPECT_EQ(Sequences(shared.Read(4096)), std::vector<std::uint32_t>{1});
}

TEST(SharedRing, TheReaderCannotWriteTheRingNorResizeEitherFile) {
    LocalReadSignal signal;
    RecordRing ring(signal);
    ASSERT_TRUE(ring.SetBufferSize(8192));
    int ringFile = -1;
    int readerFile = -1;
    ASSERT_TRUE(ring.Share(ringFile, readerFile));
    struct stat info {};
    ASSERT_EQ(::fstat(ringFile, &info), 0);
    const auto bytes = static_cast<std::size_t>(info.st_size);
    EXPECT_EQ(bytes, kSharedRingPageBytes + 8192u);
    errno = 0;
    EXPECT_EQ(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, ringFile, 0), MAP_FAILED);
    EXPECT_EQ(errno, EACCES);
    void* readOnly = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, ringFile, 0);
    ASSERT_NE(readOnly, MAP_FAILED);
    EXPECT_NE(::mprotect(readOnly, bytes, PROT_READ | PROT_WRITE), 0);
    ::munmap(readOnly, bytes);
    const std::uint8_t byte = 0;
    EXPECT_LT(::pwrite(ringFile, &byte, 1, kSharedRingPageBytes), 0);
    EXPECT_NE(::ftruncate(ringFile, 0), 0);
    EXPECT_NE(::fallocate(ringFile, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, 4096), 0);
    // The reader's page is the reader's to write, never to shrink under the
    // driver's mapping.
    EXPECT_NE(::ftruncate(readerFile, 0), 0);
    EXPECT_NE(::ftruncate(readerFile, 1 << 20), 0);
    ::close(ringFile);
    ::close(readerFile);
}

// A reader may write any read offset into its page. The ring takes only one
// it could have reached; with any other it goes on as if the reader had not
// moved, so it never stores over records the reader has not read. (An
// offset ahead of the writer becomes one the reader could have reached once
// the writer passes it: the records it skips are that reader's own loss.)
TEST(SharedRing, AReadOffsetTheReaderCouldNotHaveReachedIsIgnored) {
    struct Case {
        const char* what;
        std::function<std::uint32_t(std::uint32_t read, std::uint32_t write)> claim;
    };
    const std::vector<Case> cases = {
        {"unaligned", [](std::uint32_t read, std::uint32_t) { return read + 2; }},
        {"behind the last read", [](std::uint32_t read, std::uint32_t) { return read - 4; }},
        {"past the ring", [](std::uint32_t, std::uint32_t) { return 5000u; }},
        {"far past the ring", [](std::uint32_t, std::uint32_t) { return 0xFFFFFFF0u; }},
    };
    for (const Case& c : cases) {
        SharedRing shared(4096);
        // One frame read, so that the last read offset is not 0.
        ASSERT_EQ(StoreFrame(shared.ring, SequencedFrame(0, 200)), kNdisStatusSuccess);
        ASSERT_EQ(Sequences(shared.Read(4096)).size(), 1u);
        std::uint32_t next = 1;
        for (; next < 4; ++next)
            ASSERT_EQ(StoreFrame(shared.ring, SequencedFrame(next, 200)), kNdisStatusSuccess);
        const RecordRing::Offsets offsets = shared.ring.CurrentOffsets();
        auto* page =
            static_cast<std::uint8_t*>(::mmap(nullptr, kSharedRingPageBytes, PROT_READ | PROT_WRITE,
                                              MAP_SHARED, shared.readerFile, 0));
        ASSERT_NE(page, MAP_FAILED);
        std::atomic_ref<std::uint32_t> read(*reinterpret_cast<std::uint32_t*>(page));
        const std::uint32_t honest = read.load();
        read.store(c.claim(honest, offsets.write));
        // Fill the ring: the frames past its room are refused.
        while (StoreFrame(shared.ring, SequencedFrame(next, 200)) == kNdisStatusSuccess)
            ++next;
        EXPECT_EQ(shared.ring.CurrentOffsets().read, offsets.read) << c.what;
        EXPECT_TRUE(shared.ring.CheckInvariants()) << c.what;
        // Every record stored is still there for an honest reader.
        read.store(honest);
        std::vector<std::uint32_t> got;
        for (auto s = Sequences(shared.Read(4096)); !s.empty(); s = Sequences(shared.Read(4096)))
            got.insert(got.end(), s.begin(), s.end());
        std::vector<std::uint32_t> want;
        for (std::uint32_t s = 1; s < next; ++s)
            want.push_back(s);
        EXPECT_EQ(got, want) << c.what;
        ::munmap(page, kSharedRingPageBytes);
    }
}

// Whatever makes the driver start the ring afresh ends the reader's file:
// the reader is told, sees none of the records after it, and the next
// sharing hands out another file.
TEST(SharedRing, ReplacingTheBufferOrProgramOrClosingEndsTheReadersFile) {
    const std::vector<std::uint8_t> keepAll = {0x06, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        const char* what;
        std::function<void(RecordRing&)> change;
        bool sharesAgain;
    };
    const std::vector<Case> cases = {
        {"buffer", [](RecordRing& r) { EXPECT_TRUE(r.SetBufferSize(8192)); }, true},
        {"program", [&](RecordRing& r) { EXPECT_TRUE(r.SetProgram(keepAll)); }, true},
        {"sharing ended", [](RecordRing& r) { r.EndSharing(); }, true},
        {"close", [](RecordRing& r) { r.Close(); }, false},
    };
    for (const Case& c : cases) {
        SharedRing shared(4096);
        ASSERT_EQ(StoreFrame(shared.ring, SequencedFrame(1, 100)), kNdisStatusSuccess);
        c.change(shared.ring);
        bool ended = false;
        EXPECT_TRUE(shared.Read(4096, &ended).empty()) << c.what;
        EXPECT_TRUE(ended) << c.what;
        EXPECT_TRUE(shared.reader->Ended()) << c.what;
        std::unique_ptr<SharedRingReader> old = std::move(shared.reader);
        const bool stored = StoreFrame(shared.ring, SequencedFrame(2, 100)) == kNdisStatusSuccess;
        EXPECT_EQ(stored, c.sharesAgain) << c.what;
        std::vector<std::uint8_t> out(4096);
        const auto late = old->Read(out.data(), 4096);
        EXPECT_TRUE(late.ended);
        EXPECT_EQ(late.bytes, 0u);
        int ringFile = -1;
        int readerFile = -1;
        ASSERT_EQ(shared.ring.Share(ringFile, readerFile), c.sharesAgain) << c.what;
        if (!c.sharesAgain)
            continue;
        shared.reader = SharedRingReader::Map(ringFile, readerFile);
        ASSERT_NE(shared.reader, nullptr);
        EXPECT_EQ(Sequences(shared.Read(4096)), std::vector<std::uint32_t>{2}) << c.what;
    }
}

// A reader that sleeps for records and a writer that waits for room, each
// woken only by the other's futex: every frame arrives, in order, and
// neither side ever waits out its timeout (a lost wake-up would make a
// reader with a minute's timeout stall the test for minutes).
TEST(SharedRing, ASleepingReaderAndAWaitingWriterWakeEachOther) {
    constexpr std::uint32_t kFrames = 20000;
    SharedRing shared(8192, 60000);
    std::thread writer([&] {
        for (std::uint32_t i = 0; i < kFrames; ++i) {
            EXPECT_EQ(StoreFrame(shared.ring, SequencedFrame(i, 60 + i % 700), RoomWait::UntilRoom),
                      kNdisStatusSuccess);
            if (i % 7 == 0)
                shared.ring.SignalReader();
        }
        shared.ring.SignalReader();
    });
    std::uint32_t expected = 0;
    while (expected < kFrames) {
        const auto sequences = Sequences(shared.Read(1500));
        for (std::uint32_t s : sequences)
            ASSERT_EQ(s, expected++);
    }
    writer.join();
    EXPECT_EQ(shared.ring.RefusedFrames(), 0u);
}

TEST(SharedRing, TheReaderWaitsForMoreThanTheMinimumToCopyOrTheTimeout) {
    SharedRing shared(8192, 0);
    shared.ring.SetMinToCopy(1000);
    ASSERT_EQ(StoreFrame(shared.ring, SequencedFrame(1, 100)), kNdisStatusSuccess);
    // Timeout 0: the reader does not wait and takes what there is.
    EXPECT_EQ(Sequences(shared.Read(4096)), std::vector<std::uint32_t>{1});
    shared.ring.SetReadTimeout(60000);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        EXPECT_EQ(Sequences(shared.Read(8192)).size(), 9u);
        done = true;
    });
    // Nine records of 120 bytes pass the minimum; the reader returns then.
    for (std::uint32_t i = 0; i < 9; ++i) {
        EXPECT_FALSE(done.load()) << "returned below the minimum to copy after " << i;
        ASSERT_EQ(StoreFrame(shared.ring, SequencedFrame(10 + i, 100)), kNdisStatusSuccess);
        shared.ring.SignalReader();
        std::this_thread::sleep_for(std::chrono::milliseconds(i < 8 ? 5 : 0));
    }
    reader.join();
}

// A stop sets the read event to end a waiting read at once; a reader of a
// shared ring ends its wait for it too, long before its timeout.
TEST(SharedRing, AWaitingReadEndsWhenItsEventIsSet) {
    SharedRing shared(8192, 60000);
    EventHandle event = Event::Create(false, false);
    shared.reader->EndWaitsOn(event);
    std::atomic<bool> done{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread stopper([&] {
        while (!done.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            event->Set();
        }
    });
    bool ended = true;
    EXPECT_TRUE(shared.Read(4096, &ended).empty());
    done = true;
    stopper.join();
    EXPECT_FALSE(ended);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // The records that come later are read as ever.
    ASSERT_EQ(StoreFrame(shared.ring, SequencedFrame(7, 100)), kNdisStatusSuccess);
    EXPECT_EQ(Sequences(shared.Read(4096)), std::vector<std::uint32_t>{7});
}

TEST(SharedRing, FilesThatAreNotARingAreRefused) {
    struct Case {
        const char* what;
        std::size_t ringBytes;
        std::uint32_t size; // the size word on the ring's page
        std::size_t readerBytes;
    };
    const std::vector<Case> cases = {
        {"empty ring file", 0, 0, 4096},
        {"page alone", 4096, 0, 4096},
        {"size past the file", 4096 + 4096, 8192, 4096},
        {"no records", 4096 + 4096, 0, 4096},
        {"short reader page", 4096 + 4096, 4096, 100},
    };
    for (const Case& c : cases) {
        const int ring = ::memfd_create("test-ring", MFD_CLOEXEC);
        const int reader = ::memfd_create("test-reader", MFD_CLOEXEC);
        ASSERT_EQ(::ftruncate(ring, static_cast<off_t>(c.ringBytes)), 0);
        ASSERT_EQ(::ftruncate(reader, static_cast<off_t>(c.readerBytes)), 0);
        if (c.ringBytes >= 8) {
            ASSERT_EQ(::pwrite(ring, &c.size, 4, kSharedRingSize), 4);
        }
        EXPECT_EQ(SharedRingReader::Map(ring, reader), nullptr) << c.what;
    }
}

} // namespace
} // namespace quillet::driver
