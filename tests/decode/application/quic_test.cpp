// QUIC long and short headers, coalesced packets and version negotiation.

#include "app/decode/application/quic.h"
#include "tests/decode/application/message_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillet::test {
namespace {

using ::testing::ElementsAre;

const Bytes kDcid = {0x83, 0x94, 0xc8, 0xf0, 0x3e, 0x51, 0x57, 0x08};
const Bytes kScid = {0x0a, 0x0b};

// An Initial of version 1: type bits 00, an empty token, a two-byte length.
Bytes Initial(std::uint16_t payload, std::uint32_t version = 1, std::uint8_t first = 0xc3) {
    return Cat({Bytes{first}, Be32(version), Bytes{8}, kDcid, Bytes{2}, kScid, Bytes{0},
                Be16(static_cast<std::uint16_t>(0x4000 | payload)), Repeat(0x11, payload)});
}
Bytes HandshakePacket(std::uint16_t payload) {
    return Cat({Bytes{0xe3}, Be32(1), Bytes{8}, kDcid, Bytes{2}, kScid,
                Be16(static_cast<std::uint16_t>(0x4000 | payload)), Repeat(0x22, payload)});
}

TEST(Quic, InitialShowsVersionAndConnectionIds) {
    Bytes initial = Cat({Initial(30), Repeat(0, 20)}); // padded, as clients pad their Initials
    AppPayload app = Udp(50000, 443, initial);
    EXPECT_EQ(Info(app), "QUIC Initial v1 dcid 8394c8f03e515708 scid 0a0b");
    EXPECT_THAT(Details(app), ElementsAre("QUIC Long Header:", "   First byte: 0xc3 (Initial)",
                                          "   Version: 0x00000001 (v1)",
                                          "   Destination connection id: 8394c8f03e515708",
                                          "   Source connection id: 0a0b", "   Token length: 0",
                                          "   Length: 30"));
}

TEST(Quic, InfoForEachKindOfDatagram) {
    Bytes negotiation = Cat({Bytes{0x80}, Be32(0), Bytes{2}, kScid, Bytes{8}, kDcid, Be32(1),
                             Be32(0x6b3343cf), Be32(0x1a2a3a4a)});
    struct Case {
        std::uint16_t port;
        Bytes datagram;
        std::string info;
    } cases[] = {
        {443, Cat({Initial(20), HandshakePacket(10)}),
         "QUIC Initial, Handshake v1 dcid 8394c8f03e515708 scid 0a0b"},
        {443, Cat({HandshakePacket(10), Bytes{0x41, 1, 2, 3}}),
         "QUIC Handshake, Short Header v1 dcid 8394c8f03e515708 scid 0a0b"},
        // Version 2 numbers the long types differently: 01 is its Initial.
        {9000, Initial(5, 0x6b3343cf, 0xd0), "QUIC Initial v2 dcid 8394c8f03e515708 scid 0a0b"},
        {9000, Initial(5, 0xff00001d), "QUIC Initial draft-29 dcid 8394c8f03e515708 scid 0a0b"},
        {443, Bytes{0x4f, 1, 2, 3, 4, 5, 6, 7, 8}, "QUIC Short Header"},
        {443, negotiation, "QUIC Version Negotiation dcid 0a0b scid 8394c8f03e515708"},
        {443, Prefix(Initial(30), 8), "QUIC Initial v1 [truncated]"},
        {443, Prefix(Initial(30), 30),
         "QUIC Initial v1 dcid 8394c8f03e515708 scid 0a0b [truncated]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Info(Udp(50000, c.port, c.datagram)), c.info);
    EXPECT_THAT(Details(Udp(50000, 443, negotiation)).back(),
                "   Versions offered: v1 v2 0x1a2a3a4a");
}

TEST(Quic, OnOtherPortsOnlyKnownLongHeadersAreQuic) {
    struct Case {
        Bytes datagram;
        AppProtocol protocol;
    } cases[] = {
        {Initial(5), AppProtocol::Quic},
        {Initial(5, 0x12345678), AppProtocol::None}, // unknown version
        {Initial(5, 1, 0x83), AppProtocol::None},    // fixed bit clear
        {Bytes{0x4f, 1, 2, 3, 4, 5, 6, 7, 8}, AppProtocol::None},
        {Cat({Bytes{0xc3}, Be32(1), Bytes{21}, Repeat(1, 21)}),
         AppProtocol::None}, // id longer than 20
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecogniseApplication(Udp(50000, 9000, c.datagram)), c.protocol);
}

TEST(Quic, LyingLengthsAndLongIdsSaySo) {
    Bytes longId = Cat(
        {Bytes{0xc3}, Be32(1), Bytes{21}, Repeat(1, 21), Bytes{0}, Bytes{0}, Bytes{1}, Bytes{0}});
    EXPECT_EQ(Details(Udp(50000, 443, longId)).back(),
              "   Malformed: a connection id longer than 20 bytes (byte 5)");
    Bytes lying = Initial(30);
    lying.resize(lying.size() - 5);
    EXPECT_EQ(Details(Udp(50000, 443, lying)).back(),
              "   Truncated: the datagram is cut at byte 20");
}

} // namespace
} // namespace quillet::test
