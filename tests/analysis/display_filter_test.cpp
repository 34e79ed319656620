#include "app/analysis/display_filter.h"
#include "app/analysis/display_filter_run.h"
#include "tests/analysis/analysis_frames.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace quillet::analysis {
namespace {

using test::Entry;

TEST(DisplayFilter, BothSyntaxesSelectTheSamePackets) {
    struct Case {
        const char* text;
        FilterSyntax syntax;
    };
    const Case cases[] = {
        {"tcp port 80", FilterSyntax::Library},
        {"  tcp port 80 ", FilterSyntax::Library},
        {"tcpport() == 80", FilterSyntax::Advanced},
    };
    const PacketEntry web = Entry(test::Tcp4(1, 1032, 2, 80, 1, 0x18, "GET"));
    const PacketEntry webReply = Entry(test::Tcp4(2, 80, 1, 1032, 1, 0x18, "200"));
    const PacketEntry dns = Entry(test::Udp4(1, 5000, 2, 53, "q"));
    const PacketEntry other = Entry(test::Tcp4(1, 1032, 2, 443, 1, 0x18, "x"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DisplayFilterOutcome outcome =
            DisplayFilter::Compile(std::u16string(c.text, c.text + std::strlen(c.text)), c.syntax);
        ASSERT_TRUE(outcome.Ok()) << std::string(outcome.message.begin(), outcome.message.end());
        EXPECT_TRUE(outcome.filter->Matches(web));
        EXPECT_TRUE(outcome.filter->Matches(webReply));
        EXPECT_FALSE(outcome.filter->Matches(dns));
        EXPECT_FALSE(outcome.filter->Matches(other));
    }
}

TEST(DisplayFilter, RefusedTextsSayWhy) {
    const DisplayFilterOutcome blank = DisplayFilter::Compile(u"   ", FilterSyntax::Library);
    EXPECT_FALSE(blank.Ok());
    EXPECT_EQ(blank.message, u"Please enter filter condition");

    const DisplayFilterOutcome library =
        DisplayFilter::Compile(u"tcp prot 80", FilterSyntax::Library);
    EXPECT_FALSE(library.Ok());
    EXPECT_FALSE(library.message.empty());

    // The expression language pins the failure to a token of the text as typed.
    // "  tcpport() >= 80": validation fails at ">=" (characters 10-13 of the
    // trimmed text, two blanks before it in the box).
    const DisplayFilterOutcome advanced =
        DisplayFilter::Compile(u"  tcpport() >= 80", FilterSyntax::Advanced);
    EXPECT_FALSE(advanced.Ok());
    EXPECT_EQ(advanced.message, u"Syntax Error.");
    ASSERT_TRUE(advanced.selection.has_value());
    EXPECT_EQ(advanced.selection->start, 12);
    EXPECT_EQ(advanced.selection->end, 15);
}

// Each record is filtered as a frame of its own link kind, as a capture of that
// kind would filter it.
TEST(DisplayFilter, RecordsOfOtherLinkKindsAreFilteredAsTheirKind) {
    const test::Bytes dns =
        test::Ipv4Packet(17, 1, 2, test::UdpDatagram(5000, 53, test::Text("q")));
    const test::Bytes web = test::Ipv4Packet(6, 1, 2, test::TcpSegment(1032, 80, 1, 0x18, {}));
    const auto udp = DisplayFilter::Compile(u"udp port 53", FilterSyntax::Library);
    ASSERT_TRUE(udp.Ok());
    EXPECT_TRUE(udp.filter->Matches(test::EntryOf(LinkKind::RawIp, dns)));
    EXPECT_FALSE(udp.filter->Matches(test::EntryOf(LinkKind::RawIp, web)));
    EXPECT_TRUE(udp.filter->Matches(Entry(test::EthernetFrame(0x0800, dns))));
    // Hardware addresses mean nothing on raw IP: such a filter keeps none of it.
    const auto ether = DisplayFilter::Compile(u"ether host 2:0:0:0:0:1", FilterSyntax::Library);
    ASSERT_TRUE(ether.Ok());
    EXPECT_FALSE(ether.filter->Matches(test::EntryOf(LinkKind::RawIp, dns)));
    EXPECT_TRUE(ether.filter->Matches(Entry(test::EthernetFrame(0x0800, dns))));
}

TEST(DisplayFilter, AnEmptyRecordIsRunAsAnEmptyFrame) {
    const auto outcome = DisplayFilter::Compile(u"greater 0 or less 1", FilterSyntax::Library);
    ASSERT_TRUE(outcome.Ok());
    EXPECT_TRUE(outcome.filter->Matches(PacketEntry()));
}

std::shared_ptr<const DisplayFilter> Udp() {
    return DisplayFilter::Compile(u"udp", FilterSyntax::Library).filter;
}

TEST(DisplayFilterRun, SlicesKeepTheStoresNumbersAndFollowNewPackets) {
    PacketStore store(100);
    // Packets 10..29: every third is UDP.
    for (std::uint32_t n = 10; n < 30; ++n)
        store.AddPacket(n, Entry(n % 3 == 0 ? test::Udp4(1, 5, 2, 6, "u")
                                            : test::Tcp4(1, 5, 2, 6, n, 0x10, "")));
    DisplayFilterRun run(Udp());
    std::size_t slices = 0;
    while (run.RunSlice(store, 4) != 0)
        ++slices;
    EXPECT_EQ(slices, 5u);
    EXPECT_EQ(run.Matches(), (std::vector<std::uint32_t>{12, 15, 18, 21, 24, 27}));
    EXPECT_EQ(run.Examined(), 20u);

    // A live capture goes on: only the new packets are looked at.
    store.AddPacket(30, Entry(test::Udp4(1, 5, 2, 6, "u")));
    store.AddPacket(31, Entry(test::Tcp4(1, 5, 2, 6, 1, 0x10, "")));
    EXPECT_EQ(run.RunSlice(store, 100), 2u);
    EXPECT_EQ(run.Matches().back(), 30u);
    EXPECT_EQ(run.Examined(), 22u);
    EXPECT_EQ(run.RunSlice(store, 100), 0u);
}

TEST(DisplayFilterRun, EvictedPacketsLeaveTheMatches) {
    PacketStore store(4);
    DisplayFilterRun run(Udp());
    for (std::uint32_t n = 0; n < 4; ++n)
        store.AddPacket(n, Entry(test::Udp4(1, 5, 2, 6, "u")));
    run.RunSlice(store, 100);
    // Two more push out packets 0 and 1 before the run sees them.
    store.AddPacket(4, Entry(test::Udp4(1, 5, 2, 6, "u")));
    store.AddPacket(5, Entry(test::Udp4(1, 5, 2, 6, "u")));
    run.RunSlice(store, 100);
    EXPECT_EQ(run.DropBefore(*store.OldestNumber()), 2u);
    EXPECT_EQ(run.Matches(), (std::vector<std::uint32_t>{2, 3, 4, 5}));

    // A cleared store starts the count again: the run starts again with it.
    store.RemoveAllPackets();
    store.AddPacket(0, Entry(test::Udp4(1, 5, 2, 6, "u")));
    run.Restart();
    run.RunSlice(store, 100);
    EXPECT_EQ(run.Matches(), (std::vector<std::uint32_t>{0}));
}

// The capture thread adds (and the store lets the oldest go) while the interface
// thread filters in slices: every match is a packet the filter takes, in rising order,
// and once both are done the matches are exactly the kept packets it takes.
TEST(DisplayFilterRun, FiltersWhileAnotherThreadAdds) {
    constexpr std::uint32_t kPackets = 20000;
    PacketStore store(1000);
    const PacketEntry udp = Entry(test::Udp4(1, 5, 2, 6, "u"));
    const PacketEntry tcp = Entry(test::Tcp4(1, 5, 2, 6, 1, 0x10, ""));
    std::atomic<bool> done{false};
    std::thread capture([&] {
        for (std::uint32_t n = 0; n < kPackets; ++n)
            store.AddPacketCopy(n, (n % 2 == 0 ? udp : tcp).Bytes());
        done = true;
    });
    DisplayFilterRun run(Udp());
    for (;;) {
        const bool finished = done.load();
        while (run.RunSlice(store, 64) != 0) {
        }
        if (const auto oldest = store.OldestNumber())
            run.DropBefore(*oldest);
        const auto& matches = run.Matches();
        for (std::size_t i = 0; i < matches.size(); ++i) {
            ASSERT_EQ(matches[i] % 2, 0u);
            if (i > 0) {
                ASSERT_LT(matches[i - 1], matches[i]);
            }
        }
        if (finished)
            break;
    }
    capture.join();
    std::vector<std::uint32_t> expected;
    for (std::uint32_t n = kPackets - 1000; n < kPackets; n += 2)
        expected.push_back(n);
    EXPECT_EQ(run.Matches(), expected);
}

TEST(PacketStoreVisit, VisitsFromANumberOldestFirstInSlices) {
    PacketStore store(10);
    for (std::uint32_t n = 5; n < 20; ++n) // keeps 10..19
        store.AddPacket(n, Entry(test::Udp4(1, 5, 2, 6, "u")));
    struct Case {
        std::uint64_t from;
        std::size_t count;
        std::vector<std::uint32_t> visited;
        std::uint64_t next;
    };
    const Case cases[] = {
        {0, 3, {10, 11, 12}, 13}, {12, 2, {12, 13}, 14}, {18, 10, {18, 19}, 20},
        {20, 10, {}, 20},         {15, 0, {}, 15},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> visited;
        const std::uint64_t next = store.VisitFrom(
            c.from, c.count, [&](std::uint32_t n, const PacketEntry&) { visited.push_back(n); });
        EXPECT_EQ(visited, c.visited) << "from " << c.from;
        EXPECT_EQ(next, c.next) << "from " << c.from;
    }
}

} // namespace
} // namespace quillet::analysis
