// NTP: client and server messages, control messages, cut headers.

#include "app/decode/application/ntp.h"
#include "tests/decode/application/message_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillet::test {
namespace {

using ::testing::ElementsAre;

// 2024-01-01 00:00:00 UTC is 3913056000 seconds after 1900.
constexpr std::uint32_t kNewYear2024 = 3913056000u;

Bytes Message(std::uint8_t first, std::uint8_t stratum, Bytes referenceId, std::uint32_t transmit) {
    return Cat({Bytes{first, stratum, 6, 0xec}, Be32(0x00000400), Be32(0x00010000), referenceId,
                Repeat(0, 16), Be32(kNewYear2024), Be32(0x80000000), Be32(transmit),
                Be32(0x40000000)});
}

TEST(Ntp, ServerReplyDetails) {
    Bytes reply = Message(0x24, 2, {192, 168, 0, 1}, kNewYear2024 + 61);
    AppPayload app = Udp(123, 40000, reply);
    EXPECT_EQ(Info(app), "NTP v4 server stratum 2");
    EXPECT_THAT(Details(app),
                ElementsAre("NTP Message:", "   Leap indicator: 0", "   Version: 4",
                            "   Mode: 4 (server)", "   Stratum: 2", "   Poll: 6   Precision: -20",
                            "   Root delay: 15.625 ms   Root dispersion: 1000.000 ms",
                            "   Reference id: 192.168.0.1", "   Reference time: 0 (none)",
                            "   Origin time: 0 (none)",
                            "   Receive time: 2024-01-01 00:00:00.500000 UTC",
                            "   Transmit time: 2024-01-01 00:01:01.250000 UTC"));
}

TEST(Ntp, InfoForModesAndCutMessages) {
    struct Case {
        Bytes message;
        std::string info;
        std::string lastLine;
    } cases[] = {
        {Message(0xe3, 0, Bytes{0, 0, 0, 0}, kNewYear2024), "NTP v4 client",
         "   Transmit time: 2024-01-01 00:00:00.250000 UTC"},
        {Message(0x1c, 1, Bytes{'G', 'P', 'S', 0}, 5), "NTP v3 server stratum 1",
         "   Transmit time: 2036-02-07 06:28:21.250000 UTC"},
        {Prefix(Message(0x23, 0, Bytes{0, 0, 0, 0}, 0), 47), "NTP v4 client [truncated]",
         "   Truncated: the 48-byte header is not all here"},
        {Bytes{0x16, 0x02, 0, 1}, "NTP v2 control", "   Mode: 6 (control)"},
    };
    for (const Case& c : cases) {
        AppPayload app = Udp(40000, 123, c.message);
        EXPECT_EQ(Info(app), c.info);
        EXPECT_EQ(Details(app).back(), c.lastLine);
    }
    EXPECT_THAT(Details(Udp(123, 1, Message(0x1c, 1, Bytes{'G', 'P', 'S', 0}, 5))),
                ::testing::Contains("   Reference id: \"GPS\""));
}

} // namespace
} // namespace quillet::test
