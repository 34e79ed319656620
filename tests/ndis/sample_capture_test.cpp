// The bundled sample capture: a valid file with the traffic the replay
// adapter promises, correct checksums except for one TCP segment.

#include "base/bytes.h"
#include "capfile/capture_file_reader.h"
#include "platform/ndis/replay_miniport.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace quillet {
namespace {

std::uint32_t Sum(const std::uint8_t* p, std::size_t n, std::uint32_t sum = 0) {
    for (std::size_t i = 0; i + 1 < n; i += 2)
        sum += LoadBe16(p + i);
    if (n % 2)
        sum += static_cast<std::uint32_t>(p[n - 1]) << 8;
    return sum;
}

std::uint16_t Fold(std::uint32_t sum) {
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(sum);
}

struct Census {
    int arpRequests = 0, arpReplies = 0, dns = 0, syn = 0, fin = 0, tcpData = 0;
    int echoRequests = 0, echoReplies = 0, igmp = 0, ipv6 = 0, fragments = 0;
    int badIpHeaders = 0, badTcp = 0, badUdp = 0, badIcmp = 0;
};

void Examine(const std::uint8_t* f, std::size_t n, Census& c) {
    ASSERT_GE(n, 14u);
    const std::uint16_t type = LoadBe16(f + 12);
    if (type == 0x0806) {
        const std::uint16_t op = LoadBe16(f + 20);
        c.arpRequests += op == 1;
        c.arpReplies += op == 2;
        return;
    }
    if (type == 0x86DD) {
        ++c.ipv6;
        return;
    }
    ASSERT_EQ(type, 0x0800);
    const std::uint8_t* ip = f + 14;
    const std::size_t ihl = (ip[0] & 0x0F) * 4u;
    const std::uint16_t total = LoadBe16(ip + 2);
    ASSERT_LE(14u + total, n);
    if (Fold(Sum(ip, ihl)) != 0xFFFF)
        ++c.badIpHeaders;
    const std::uint16_t fragment = LoadBe16(ip + 6);
    if ((fragment & 0x2000) || (fragment & 0x1FFF)) {
        ++c.fragments;
        return; // the transport checksum spans the whole datagram
    }
    const std::uint8_t proto = ip[9];
    const std::uint8_t* l4 = ip + ihl;
    const std::size_t l4Length = total - ihl;
    const std::uint32_t pseudo = Sum(ip + 12, 8) + proto + static_cast<std::uint32_t>(l4Length);
    if (proto == 6) {
        if (Fold(Sum(l4, l4Length, pseudo)) != 0xFFFF)
            ++c.badTcp;
        const std::uint8_t flags = l4[13];
        c.syn += (flags & 0x02) != 0;
        c.fin += (flags & 0x01) != 0;
        c.tcpData += l4Length > static_cast<std::size_t>((l4[12] >> 4) * 4);
    } else if (proto == 17) {
        if (LoadBe16(l4 + 6) != 0 && Fold(Sum(l4, l4Length, pseudo)) != 0xFFFF)
            ++c.badUdp;
        c.dns += LoadBe16(l4) == 53 || LoadBe16(l4 + 2) == 53;
    } else if (proto == 1) {
        if (Fold(Sum(l4, l4Length)) != 0xFFFF)
            ++c.badIcmp;
        c.echoRequests += l4[0] == 8;
        c.echoReplies += l4[0] == 0;
    } else if (proto == 2) {
        if (Fold(Sum(l4, l4Length)) != 0xFFFF)
            ++c.badIcmp;
        ++c.igmp;
    }
}

TEST(SampleCaptureTest, HoldsVariedTrafficWithOneDamagedChecksum) {
    unsetenv("QUILLET_SAMPLE_CAPTURE");
    const auto path = SampleCapturePath();
    auto file = capfile::CaptureFileReader::Open(path.string());
    ASSERT_TRUE(file) << path;
    EXPECT_EQ(file->Format(), capfile::FileFormat::Classic);
    EXPECT_EQ(file->SnapshotLength(), 65535u);
    Census c;
    std::uint64_t previous = 0;
    std::size_t frames = 0;
    capfile::Packet packet;
    capfile::ReadStatus s;
    while ((s = file->Next(&packet)) == capfile::ReadStatus::Packet) {
        const std::uint64_t stamp = packet.seconds * 1000000u + packet.Microseconds();
        EXPECT_GE(stamp, previous);
        previous = stamp;
        Examine(packet.bytes.data(), packet.bytes.size(), c);
        ++frames;
    }
    EXPECT_EQ(s, capfile::ReadStatus::End) << "the sample is whole";
    EXPECT_GE(frames, 200u);
    EXPECT_GT(c.arpRequests, 0);
    EXPECT_GT(c.arpReplies, 0);
    EXPECT_GT(c.dns, 0);
    EXPECT_GT(c.syn, 0);
    EXPECT_GT(c.fin, 0);
    EXPECT_GT(c.tcpData, 0);
    EXPECT_GT(c.echoRequests, 0);
    EXPECT_GT(c.echoReplies, 0);
    EXPECT_GT(c.igmp, 0);
    EXPECT_GT(c.ipv6, 0);
    EXPECT_GE(c.fragments, 2);
    EXPECT_EQ(c.badIpHeaders, 0);
    EXPECT_EQ(c.badUdp, 0);
    EXPECT_EQ(c.badIcmp, 0);
    EXPECT_EQ(c.badTcp, 1);
}

TEST(SampleCaptureTest, EnvironmentOverridesTheLocation) {
    setenv("QUILLET_SAMPLE_CAPTURE", "/srv/elsewhere/sample.cap", 1);
    EXPECT_EQ(SampleCapturePath(), "/srv/elsewhere/sample.cap");
    unsetenv("QUILLET_SAMPLE_CAPTURE");
    EXPECT_EQ(SampleCapturePath().filename(), "sample.cap");
}

} // namespace
} // namespace quillet
