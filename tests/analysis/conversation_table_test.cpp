#include "app/analysis/conversation_table.h"
#include "app/analysis/display_filter.h"
#include "tests/analysis/analysis_frames.h"

#include <gtest/gtest.h>

namespace quillet::analysis {
namespace {

using test::Entry;

// Host 1 port 1032 talks to host 2 port 80 (three packets out, two back) and
// host 1 sends one UDP datagram to host 3.
ConversationTable Sample(std::vector<PacketEntry>* packets = nullptr) {
    std::vector<PacketEntry> p = {
        Entry(test::Tcp4(1, 1032, 2, 80, 1, kTcpSyn, ""), 10, 0),
        Entry(test::Tcp4(2, 80, 1, 1032, 1, kTcpSyn | 0x10, ""), 10, 500),
        Entry(test::Tcp4(1, 1032, 2, 80, 2, 0x18, "GET /"), 11, 0),
        Entry(test::Udp4(1, 5000, 3, 53, "query"), 11, 250),
        Entry(test::Tcp4(2, 80, 1, 1032, 2, 0x18, "200 OK"), 12, 0),
        Entry(test::Tcp4(1, 1032, 2, 80, 7, 0x11, ""), 12, 750000),
    };
    ConversationTable table;
    for (const PacketEntry& entry : p)
        table.AddPacket(entry);
    if (packets != nullptr)
        *packets = std::move(p);
    return table;
}

TEST(ConversationTable, CountsEachWayWithTheFirstAndLastTimes) {
    const ConversationTable table = Sample();
    const auto& tcp = table.Conversations(ConversationLayer::Tcp);
    ASSERT_EQ(tcp.size(), 1u);
    const Conversation& c = tcp[0];
    EXPECT_EQ(ConversationEndText(c.layer, c.a), "10.0.0.1:1032");
    EXPECT_EQ(ConversationEndText(c.layer, c.b), "10.0.0.2:80");
    EXPECT_EQ(c.packetsAToB, 3u);
    EXPECT_EQ(c.packetsBToA, 2u);
    const std::uint64_t syn = 14 + 20 + 20;
    EXPECT_EQ(c.bytesAToB, syn * 2 + syn + 5);
    EXPECT_EQ(c.bytesBToA, syn * 2 + 6);
    EXPECT_EQ(c.first, 10'000'000u);
    EXPECT_EQ(c.last, 12'750'000u);

    // Layers below carry every packet; the UDP datagram is one of its own.
    EXPECT_EQ(table.Conversations(ConversationLayer::Udp).size(), 1u);
    EXPECT_EQ(table.Conversations(ConversationLayer::Ipv4).size(), 2u);
    EXPECT_EQ(table.Conversations(ConversationLayer::Ethernet).size(), 2u);
    EXPECT_TRUE(table.Conversations(ConversationLayer::Ipv6).empty());
}

TEST(ConversationTable, EndpointsCountSentAndReceived) {
    const ConversationTable table = Sample();
    const auto& hosts = table.Endpoints(ConversationLayer::Ipv4);
    ASSERT_EQ(hosts.size(), 3u);
    // In the order first seen: host 1, host 2, host 3.
    EXPECT_EQ(AddressText(hosts[0].end), "10.0.0.1");
    EXPECT_EQ(hosts[0].packetsSent, 4u);
    EXPECT_EQ(hosts[0].packetsReceived, 2u);
    EXPECT_EQ(hosts[2].packetsSent, 0u);
    EXPECT_EQ(hosts[2].packetsReceived, 1u);
    EXPECT_EQ(AddressText(table.Endpoints(ConversationLayer::Ethernet)[0].end), "2:0:0:0:0:1");
}

TEST(ConversationTable, Ipv6EndsKeepTheirNetwork) {
    ConversationTable table;
    table.AddPacket(Entry(test::Tcp6(1, 40000, 2, 443, 1, 0x18, "x")));
    table.AddPacket(Entry(test::Tcp4(1, 40000, 2, 443, 1, 0x18, "x")));
    const auto& tcp = table.Conversations(ConversationLayer::Tcp);
    ASSERT_EQ(tcp.size(), 2u); // same ports, different networks
    EXPECT_EQ(ConversationEndText(ConversationLayer::Tcp, tcp[0].a), "2001:db8::1 40000");
    EXPECT_EQ(table.Conversations(ConversationLayer::Ipv6).size(), 1u);
}

// The packets of `packets` that `text`, compiled as a display filter, keeps.
std::vector<PacketEntry> KeptBy(const std::string& text, const std::vector<PacketEntry>& packets) {
    const auto outcome =
        DisplayFilter::Compile(std::u16string(text.begin(), text.end()), FilterSyntax::Library);
    EXPECT_TRUE(outcome.Ok()) << std::string(outcome.message.begin(), outcome.message.end());
    std::vector<PacketEntry> kept;
    for (const PacketEntry& entry : packets) {
        if (outcome.Ok() && outcome.filter->Matches(entry))
            kept.push_back(entry);
    }
    return kept;
}

// Each conversation's and endpoint's filter keeps exactly its packets: the
// filters are compiled as a display filter and run over every sample packet.
TEST(ConversationTable, FilterTextsKeepExactlyTheirPackets) {
    std::vector<PacketEntry> packets;
    ConversationTable table = Sample(&packets);
    packets.push_back(Entry(test::Tcp6(1, 40000, 2, 443, 1, 0x18, "x")));
    packets.push_back(Entry(test::Tcp4(2, 1032, 1, 80, 1, 0x18, "ports crossed")));
    table.AddPacket(packets[6]);
    table.AddPacket(packets[7]);

    for (std::size_t l = 0; l < kConversationLayers; ++l) {
        const auto layer = static_cast<ConversationLayer>(l);
        for (const Conversation& c : table.Conversations(layer)) {
            const std::string text = ConversationFilterText(c);
            SCOPED_TRACE(text);
            const std::vector<PacketEntry> kept = KeptBy(text, packets);
            EXPECT_EQ(kept.size(), c.packetsAToB + c.packetsBToA);
            ConversationTable one;
            for (const PacketEntry& entry : kept)
                one.AddPacket(entry);
            EXPECT_EQ(one.Conversations(layer).size(), 1u);
        }
        for (const Endpoint& e : table.Endpoints(layer)) {
            const std::string text = EndpointFilterText(e);
            SCOPED_TRACE(text);
            EXPECT_EQ(KeptBy(text, packets).size(), e.packetsSent + e.packetsReceived);
        }
    }
}

} // namespace
} // namespace quillet::analysis
