// Indications on one thread, reads on another, filter, buffer and close
// requests on a third, all through the entry points. Every record read must be
// whole and intact and come in order. Run it under the tsan preset to check
// the driver's synchronisation; it is kept short.

#include "driver/filter/filter_program.h"
#include "tests/driver/driver_test_support.h"
#include "tests/driver/ring_test_support.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace quillet::driver {
namespace {

using namespace bpf;
using namespace testing;

using DriverStress = DriverFixture;

TEST_F(DriverStress, IndicationsReadsAndReconfigurationOnThreeThreads) {
    OpenAdapter(4096);
    ASSERT_EQ(Io(open_, CTL_SET_READ_TIMEOUT, Word(1)).result, 1u);

    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> accepted{0};
    std::thread indicator([&] {
        for (std::uint32_t i = 1; !stop.load(); ++i) {
            const std::vector<std::uint8_t> frame = SequencedFrame(i, 60 + (i * 53) % 600);
            if (Indicate(frame) == NDIS_STATUS_SUCCESS)
                accepted.fetch_add(1);
        }
    });

    std::atomic<std::uint32_t> records{0};
    std::atomic<bool> intact{true};
    std::thread reader([&] {
        std::vector<std::uint8_t> out(3000);
        std::uint32_t last = 0;
        while (!stop.load()) {
            std::uint32_t count = 0;
            const std::uint32_t result =
                QLT_IOControl(open_, CTL_READ_RECORDS, nullptr, 0, out.data(), 3000, &count);
            if (result == 0) // between a close and the next open
                continue;
            bool ok = false;
            for (const Record& record : WalkRecords({out.data(), count}, &ok)) {
                const std::uint32_t sequence = LoadBe32(record.bytes.data());
                if (sequence <= last || !IsSequencedFramePrefix(record.bytes, sequence))
                    intact.store(false);
                last = sequence;
                records.fetch_add(1);
            }
            if (!ok)
                intact.store(false);
        }
    });

    const std::vector<std::uint8_t> keep200 =
        EncodeFilterProgram(std::vector<FilterInstruction>{Stmt(kRet | kK, 200)});
    // Each request once the reader has taken a record since the last one, so
    // that reads and indications run between them however the machine is shared.
    const auto readerMoves = [&] {
        const std::uint32_t before = records.load();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (records.load() == before && intact.load()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            std::this_thread::yield();
        }
        return true;
    };
    for (int round = 0; round < 30; ++round) {
        EXPECT_TRUE(readerMoves()) << "round " << round;
        switch (round % 3) {
        case 0:
            EXPECT_EQ(Io(open_, CTL_SET_FILTER, keep200).result, 1u);
            break;
        case 1:
            EXPECT_EQ(Io(open_, CTL_SET_BUFFER_SIZE, Word(2048 + 64 * round)).result, 1u);
            break;
        case 2:
            EXPECT_EQ(Io(open_, CTL_CLOSE_ADAPTER).result, 1u);
            OpenAdapter(4096);
            ASSERT_EQ(Io(open_, CTL_SET_READ_TIMEOUT, Word(1)).result, 1u);
            break;
        }
    }
    EXPECT_TRUE(readerMoves()) << "after the last request";
    stop.store(true);
    indicator.join();
    reader.join();

    EXPECT_TRUE(intact.load());
    EXPECT_GT(records.load(), 0u);
    EXPECT_LE(records.load(), accepted.load());
}

} // namespace
} // namespace quillet::driver
