#include "app/analysis/follow_stream.h"
#include "app/analysis/stream_text.h"
#include "tests/analysis/analysis_frames.h"

#include <gtest/gtest.h>
#include <string>

namespace quillet::analysis {
namespace {

using test::Entry;

// The chunks as "C:text" and "S:text" pieces.
std::string Transcript(const FollowedStream& stream) {
    std::string text;
    for (const StreamChunk& chunk : stream.chunks)
        text += (chunk.side == StreamSide::Client ? "C:" : "S:") + ChunkText(chunk) + "|";
    return text;
}

FollowedStream Follow(const std::vector<PacketEntry>& packets, std::size_t selected) {
    const auto key = StreamKeyOfEntry(packets[selected]);
    EXPECT_TRUE(key.has_value());
    FollowStream follow(*key);
    for (std::size_t i = 0; i < packets.size(); ++i)
        follow.AddPacket(static_cast<std::uint32_t>(100 + i), packets[i]);
    return follow.Finish();
}

TEST(FollowStream, TcpBothWaysInOrderWithTheFirstSenderAsClient) {
    const std::vector<PacketEntry> packets = {
        Entry(test::Tcp4(1, 1032, 2, 80, 999, kTcpSyn, "")),
        Entry(test::Tcp4(2, 80, 1, 1032, 4999, kTcpSyn | 0x10, "")),
        Entry(test::Udp4(1, 1032, 2, 80, "same ports, other transport")),
        Entry(test::Tcp4(1, 1033, 2, 80, 1000, 0x18, "other connection")),
        Entry(test::Tcp4(1, 1032, 2, 80, 1004, 0x18, "/ HTTP/1.0\r\n")), // ahead of "GET "
        Entry(test::Tcp4(1, 1032, 2, 80, 1000, 0x18, "GET ")),
        Entry(test::Tcp4(2, 80, 1, 1032, 5000, 0x18, "HTTP/1.0 200 OK\r\n")),
        Entry(test::Tcp4(2, 80, 1, 1032, 5000, 0x18, "HTTP/1.0 200 OK\r\n")), // sent again
        Entry(test::Tcp4(1, 1032, 2, 80, 1016, 0x11, "")),
    };
    // Following from the server's packet gives the same, client first.
    for (const std::size_t selected : {std::size_t{0}, std::size_t{6}}) {
        const FollowedStream stream = Follow(packets, selected);
        EXPECT_EQ(Transcript(stream), "C:GET / HTTP/1.0\n|S:HTTP/1.0 200 OK\n|");
        EXPECT_EQ(stream.key.client.port, 1032);
        EXPECT_EQ(stream.bytes[0], 16u);
        EXPECT_EQ(stream.bytes[1], 17u);
        EXPECT_EQ(stream.packets[0], 4u);
        EXPECT_EQ(stream.packets[1], 3u);
        EXPECT_EQ(stream.firstNumber, 100u);
        EXPECT_EQ(stream.lastNumber, 108u);
    }
}

TEST(FollowStream, UdpDatagramsAsTheyCame) {
    const std::vector<PacketEntry> packets = {
        Entry(test::Udp4(2, 53, 1, 5000, "ignored: before the query, other way round")),
        Entry(test::Udp4(1, 5000, 2, 53, "query")),
        Entry(test::Udp4(2, 53, 1, 5000, "answer")),
        Entry(test::Udp4(1, 5000, 2, 53, "query")),
    };
    const auto key = StreamKeyOfEntry(packets[1]);
    ASSERT_TRUE(key.has_value());
    FollowStream follow(*key);
    for (std::size_t i = 1; i < packets.size(); ++i)
        follow.AddPacket(static_cast<std::uint32_t>(i), packets[i]);
    const FollowedStream stream = follow.Finish();
    // UDP has no retransmission to drop: the repeated query is a datagram of its own.
    EXPECT_EQ(Transcript(stream), "C:query|S:answer|C:query|");
    EXPECT_EQ(stream.bytes[0], 10u);
    EXPECT_EQ(stream.bytes[1], 6u);
}

TEST(FollowStream, Ipv6ConversationsAndTheirGaps) {
    const std::vector<PacketEntry> packets = {
        Entry(test::Tcp6(1, 40000, 2, 443, 1, 0x18, "hello")),
        Entry(test::Tcp6(1, 40000, 3, 443, 1, 0x18, "another host")),
        Entry(test::Tcp6(2, 443, 1, 40000, 700, 0x18, "hi")),
        Entry(test::Tcp6(1, 40000, 2, 443, 10, 0x18, "lost four before")),
    };
    const FollowedStream stream = Follow(packets, 0);
    EXPECT_EQ(stream.key.network, NetworkKind::IPv6);
    EXPECT_EQ(Transcript(stream), "C:hello|S:hi|C:[4 bytes missing]\n|C:lost four before|");
    EXPECT_EQ(stream.missing[0], 4u);
    EXPECT_EQ(stream.missing[1], 0u);
}

TEST(FollowStream, RecordsOfOtherLinkKindsAreFollowed) {
    const std::vector<PacketEntry> packets = {
        test::EntryOf(LinkKind::RawIp,
                      test::Ipv4Packet(17, 1, 2, test::UdpDatagram(5000, 53, test::Text("raw")))),
        test::EntryOf(LinkKind::RawIp,
                      test::Ipv4Packet(17, 2, 1, test::UdpDatagram(53, 5000, test::Text("ip")))),
    };
    EXPECT_EQ(Transcript(Follow(packets, 0)), "C:raw|S:ip|");
}

TEST(FollowStream, OnlyTcpAndUdpOverIpHaveAStream) {
    EXPECT_FALSE(StreamKeyOfEntry(Entry(test::EthernetFrame(0x0806, test::Bytes(28, 0)))));
    EXPECT_FALSE(StreamKeyOfEntry(
        Entry(test::EthernetFrame(0x0800, test::Ipv4Packet(1, 1, 2, test::Bytes(8, 0))))));
    EXPECT_FALSE(StreamKeyOfEntry(PacketEntry()));
}

TEST(StreamText, HexLinesCountEachSidesOffsets) {
    StreamChunk chunk;
    chunk.bytes.assign(18, 'A');
    chunk.bytes[1] = 0x00;
    std::uint64_t offset = 0x20;
    EXPECT_EQ(ChunkHex(chunk, offset),
              "00000020  41 00 41 41 41 41 41 41 41 41 41 41 41 41 41 41  A.AAAAAAAAAAAAAA\n"
              "00000030  41 41                                            AA\n");
    EXPECT_EQ(offset, 0x32u);
    StreamChunk gap;
    gap.missing = 1;
    EXPECT_EQ(ChunkHex(gap, offset), "[1 byte missing]\n");
    EXPECT_EQ(offset, 0x33u);
}

} // namespace
} // namespace quillet::analysis
