#include "app/capture/packet_store.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace quillet {
namespace {

PacketEntry EntryOf(std::uint8_t tag) {
    return PacketEntry(std::vector<std::uint8_t>(24, tag));
}

TEST(PacketStore, NewestFirstAndLimitDropsTheOldest) {
    PacketStore store(1000);
    for (std::uint32_t n = 0; n <= 1000; ++n)
        ASSERT_TRUE(store.AddPacket(n, EntryOf(static_cast<std::uint8_t>(n))));
    EXPECT_EQ(store.PacketCount(), 1000u);
    EXPECT_FALSE(store.FindPacket(0).has_value()); // the 1001st packet pushed out packet 0
    ASSERT_TRUE(store.FindPacket(1).has_value());
    EXPECT_EQ(store.NumberAt(0), 1000u);
    EXPECT_EQ(store.NumberAt(999), 1u);
    EXPECT_EQ(store.PacketAt(0)->Bytes()[0], static_cast<std::uint8_t>(1000));
}

TEST(PacketStore, PositionsAtAndPastTheCount) {
    PacketStore store;
    EXPECT_FALSE(store.PacketAt(0).has_value()); // empty
    store.AddPacket(7, EntryOf(7));
    store.AddPacket(8, EntryOf(8));
    EXPECT_TRUE(store.PacketAt(1).has_value());
    EXPECT_FALSE(store.PacketAt(2).has_value()); // position equal to the count
}

TEST(PacketStore, FindPacketTakesTheOldestOfEqualNumbers) {
    PacketStore store;
    store.AddPacket(3, EntryOf(1));
    store.AddPacket(3, EntryOf(2));
    store.AddPacket(4, EntryOf(3));
    ASSERT_TRUE(store.FindPacket(3).has_value());
    EXPECT_EQ(store.FindPacket(3)->Bytes()[0], 1);
    EXPECT_FALSE(store.FindPacket(5).has_value());
}

TEST(PacketStore, SetLimitDropsOldestThenKeepsTheLimit) {
    PacketStore store(10);
    for (std::uint32_t n = 0; n < 10; ++n)
        store.AddPacket(n, EntryOf(0));
    store.SetLimit(3);
    EXPECT_EQ(store.PacketCount(), 3u);
    EXPECT_EQ(store.NumberAt(2), 7u);
    store.AddPacket(10, EntryOf(0));
    EXPECT_EQ(store.PacketCount(), 3u);
    EXPECT_EQ(store.NumberAt(2), 8u);
    store.RemoveAllPackets();
    EXPECT_EQ(store.PacketCount(), 0u);
    store.RemoveAllPackets();
    EXPECT_EQ(store.Limit(), 3u);
}

TEST(PacketStore, ACopyIntoAFullStoreHoldsExactlyItsRecord) {
    // A full store puts each new record into the oldest packet's storage:
    // shorter, longer and empty records after one another come out whole.
    PacketStore store(2);
    const std::vector<std::vector<std::uint8_t>> records = {
        std::vector<std::uint8_t>(1514, 1), std::vector<std::uint8_t>(1514, 2),
        std::vector<std::uint8_t>(60, 3),   std::vector<std::uint8_t>(9000, 4),
        std::vector<std::uint8_t>(),        std::vector<std::uint8_t>(61, 6)};
    for (std::uint32_t n = 0; n < records.size(); ++n) {
        store.AddPacketCopy(n, records[n]);
        ASSERT_EQ(store.NumberAt(0), n);
        EXPECT_TRUE(std::ranges::equal(store.PacketAt(0)->Bytes(), records[n])) << n;
        if (n > 0) {
            EXPECT_TRUE(std::ranges::equal(store.PacketAt(1)->Bytes(), records[n - 1])) << n;
        }
        EXPECT_EQ(store.PacketCount(), std::min<std::uint32_t>(n + 1, 2));
    }
    PacketStore none(0);
    none.AddPacketCopy(0, records[0]);
    EXPECT_EQ(none.PacketCount(), 0u);
}

TEST(PacketEntry, CapturedBytesNeverReachPastTheCopy) {
    // A header claiming 100 captured bytes over a copy holding 4 of them.
    std::vector<std::uint8_t> bytes(24, 0);
    StoreLe32(bytes.data() + 8, 100);
    StoreLe16(bytes.data() + 16, 20);
    PacketEntry entry(bytes);
    EXPECT_EQ(entry.CapturedLength(), 100u);
    EXPECT_EQ(entry.Captured().size(), 4u);
    EXPECT_TRUE(PacketEntry(std::vector<std::uint8_t>(10, 0)).Captured().empty());
}

} // namespace
} // namespace quillet
