// DHCPv4 and BOOTP: message types, addresses, options cut or lying.

#include "app/decode/application/dhcp.h"
#include "tests/decode/application/message_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillet::test {
namespace {

using ::testing::ElementsAre;

const Bytes kMac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

Bytes Fixed(std::uint8_t op, Bytes yourAddress) {
    return Cat({Bytes{op, 1, 6, 0}, Be32(0x3903f326), Be16(3), Be16(0x8000), Repeat(0, 4),
                yourAddress, Repeat(0, 8), kMac, Repeat(0, 10), Repeat(0, 64 + 128)});
}
const Bytes kCookie = {99, 130, 83, 99};

const Bytes kDiscover =
    Cat({Fixed(1, Repeat(0, 4)), kCookie, Bytes{53, 1, 1}, Bytes{50, 4, 192, 168, 0, 10},
         Bytes{12, 4}, Text("host"), Bytes{55, 3, 1, 3, 6}, Bytes{255}, Repeat(0, 8)});
const Bytes kOffer =
    Cat({Fixed(2, {192, 168, 0, 10}), kCookie, Bytes{53, 1, 2}, Bytes{54, 4, 192, 168, 0, 1},
         Bytes{51, 4}, Be32(86400), Bytes{1, 4, 255, 255, 255, 0}, Bytes{255}});

TEST(Dhcp, DiscoverAndOffer) {
    AppPayload discover = Udp(68, 67, kDiscover);
    EXPECT_EQ(RecogniseApplication(discover), AppProtocol::Dhcp);
    EXPECT_EQ(Info(discover), "DHCP Discover 192.168.0.10 from 0:11:22:33:44:55");
    EXPECT_EQ(Info(Udp(67, 68, kOffer)), "DHCP Offer 192.168.0.10 to 0:11:22:33:44:55");
    EXPECT_THAT(
        Details(discover),
        ElementsAre(
            "DHCP Message:", "   Op: 1 (request)", "   Hardware: type 1, length 6, hops 0",
            "   Transaction id: 0x3903f326", "   Seconds: 3   Flags: 0x8000 (broadcast)",
            "   Client address: 0.0.0.0", "   Your address: 0.0.0.0", "   Server address: 0.0.0.0",
            "   Relay address: 0.0.0.0", "   Client hardware: 0:11:22:33:44:55",
            "   Option 53 (Message type): 1 (Discover)",
            "   Option 50 (Requested address): 192.168.0.10", "   Option 12 (Host name): \"host\"",
            "   Option 55 (Parameter request list): 1, 3, 6"));
    EXPECT_THAT(Details(Udp(67, 68, kOffer)),
                ::testing::Contains("   Option 51 (Lease time): 86400 s"));
}

TEST(Dhcp, CutLyingAndPlainBootp) {
    Bytes lying =
        Cat({Fixed(1, Repeat(0, 4)), kCookie, Bytes{53, 1, 3}, Bytes{12, 200}, Text("h")});
    Bytes bootp = Cat({Fixed(2, {10, 0, 0, 7}), Repeat(0, 64)});
    struct Case {
        Bytes message;
        std::string info;
        std::string lastLine;
    } cases[] = {
        {Prefix(kDiscover, 235), "DHCP [truncated]", "DHCP Message : truncated DHCP"},
        {Prefix(kDiscover, 238), "BOOTP Request from 0:11:22:33:44:55 [truncated]",
         "   Truncated: the message is cut at byte 236"},
        {Prefix(kDiscover, 246), "DHCP Discover from 0:11:22:33:44:55 [truncated]",
         "   Truncated: the message is cut at byte 243"},
        {lying, "DHCP Request from 0:11:22:33:44:55 [truncated]",
         "   Truncated: the message is cut at byte 243"},
        {bootp, "BOOTP Reply 10.0.0.7 to 0:11:22:33:44:55", "   Client hardware: 0:11:22:33:44:55"},
        // No end option: the options end with the bytes.
        {Prefix(kDiscover, 243), "DHCP Discover from 0:11:22:33:44:55",
         "   Option 53 (Message type): 1 (Discover)"},
    };
    for (const Case& c : cases) {
        AppPayload app = Udp(68, 67, c.message);
        EXPECT_EQ(Info(app), c.info);
        EXPECT_EQ(Details(app).back(), c.lastLine);
    }
}

} // namespace
} // namespace quillet::test
