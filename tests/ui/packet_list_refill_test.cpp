#include "app/capture/packet_entry.h"
#include "app/capture/packet_store.h"
#include "app/ui/packet_list_refill.h"

#include <gtest/gtest.h>
#include <vector>

namespace quillet::ui {
namespace {

PacketEntry Marked(std::uint8_t mark) {
    return PacketEntry(std::vector<std::uint8_t>{mark});
}

// The lookup by place gives what FindPacket gives, for numbers that run on, that the
// bound pushed out, that have gaps or that were never stored.
TEST(StoredPacket, FindsWhatTheStoreHolds) {
    struct Case {
        const char* label;
        std::vector<std::uint32_t> added; // in the order a capture adds them
        std::uint32_t limit;
    } const cases[] = {
        {"consecutive", {0, 1, 2, 3, 4, 5}, 100},
        {"oldest pushed out", {0, 1, 2, 3, 4, 5, 6, 7}, 5},
        {"gaps", {3, 4, 9, 10, 11, 20}, 100},
        {"empty", {}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PacketStore store(c.limit);
        for (std::uint32_t number : c.added)
            store.AddPacket(number, Marked(static_cast<std::uint8_t>(number)));
        for (std::uint32_t number = 0; number < 25; ++number) {
            const auto expected = store.FindPacket(number);
            const auto found = StoredPacket(store, number);
            ASSERT_EQ(found.has_value(), expected.has_value()) << number;
            if (found) {
                EXPECT_EQ(found->Bytes()[0], number) << number;
            }
        }
    }
}

} // namespace
} // namespace quillet::ui
