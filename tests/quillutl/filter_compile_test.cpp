#include "base/bytes.h"
#include "driver/filter/filter_machine.h"
#include "driver/filter/filter_program.h"
#include "driver/filter/prepared_filter.h"
#include "quillutl/capture_library.h"
#include "quillutl/filter_compiler.h"

#include <gtest/gtest.h>

namespace quillet::quillutl {
namespace {

std::vector<driver::FilterInstruction> Decode(const std::vector<std::uint8_t>& bytes) {
    std::vector<driver::FilterInstruction> program;
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8)
        program.push_back(
            {LoadLe16(&bytes[i]), bytes[i + 2], bytes[i + 3], LoadLe32(&bytes[i + 4])});
    return program;
}

// Ethernet + IPv4 + UDP from 192.168.0.1:1024 to 10.0.0.5:53, 100 bytes in all.
std::vector<std::uint8_t> UdpFrame() {
    std::vector<std::uint8_t> f(100, 0);
    const std::uint8_t head[] = {
        0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x66, 0x77, 0x88, 0x99, 0xaa, 0x08, 0x00, // eth
        0x45, 0x00, 0x00, 86,   0x00, 0x01, 0x00, 0x00, 64,   17,   0x00, 0x00,             // ip
        192,  168,  0,    1,    10,   0,    0,    5,                                        //
        0x04, 0x00, 0x00, 53,   0x00, 66,   0x00, 0x00};                                    // udp
    std::copy(std::begin(head), std::end(head), f.begin());
    return f;
}

// Every FilterText that the expression language and the simple builder give
// in their worked examples, with the blanks they emit, compiles or is refused
// with an error word.
TEST(FilterCompileTest, TextsOfTheFilterBuildersCompileOrAreRefused) {
    struct Case {
        const char* text;
        bool compiles;
    };
    const Case cases[] = {
        {"tcp src port 80", true},
        {"not udp port 53", true},
        {"ip host 192.168.0.1", true},
        {"ip dst host 10.0.0.5", true},
        {"ip proto 1 ", true},
        {"not ether proto 2054 ", true},
        {"ether proto 2048", true},
        {"greater 100", true},
        {"(tcp port 80 or udp dst port 53) and less 1000", true},
        {"(tcp port 80)", true},
        {"ip proto 17", true},
        {"ip proto 6 ", true},
        {"not ip host 10.0.0.1", true},
        {"ip proto 6  and  src port 80", true},
        {"ip proto 17 or dst port 53", true},
        {"ether proto 0 ", true},
        {"ether dst 0:1:2:3:4:5", true},
        {"ip src host 10.0.0", true},
        {"ip host 1.2.3", true},
        {"ip proto not proto 8", false},
        {"80", false}, // what an upper-case function name translates to
        {"ether dst zz:zz:zz:zz:zz:zz", false},
        {"tcp port", false},
        {"", true}, // the empty text accepts everything
    };
    for (const auto& c : cases) {
        const CompiledFilter compiled = CompileFilterText(c.text, 1536);
        EXPECT_EQ(compiled.ok, c.compiles) << '"' << c.text << "\": " << compiled.message;
        if (compiled.ok) {
            EXPECT_FALSE(compiled.program.empty()) << c.text;
            EXPECT_EQ(compiled.program.size() % 8, 0u) << c.text;
        } else {
            EXPECT_EQ(compiled.errorWord, kFilterErrorMessage) << c.text;
            EXPECT_FALSE(compiled.message.empty()) << c.text;
        }
    }
}

TEST(FilterCompileTest, AcceptedFrameIsCutToTheSnapshotLength) {
    const auto frame = UdpFrame();
    struct Case {
        const char* text;
        std::uint32_t snapshot;
        std::uint32_t result;
    };
    const Case cases[] = {
        {"udp port 53", 64, 64},
        {"udp port 53", 1536, 1536},
        {"ip dst host 10.0.0.5", 20, 20},
        {"tcp", 64, 0},
        {"udp port 54", 64, 0},
        // Compiling without a snapshot length accepts with the largest one.
        {"udp", 0, kLargestSnapshotLength},
    };
    for (const auto& c : cases) {
        const CompiledFilter compiled = CompileFilterText(c.text, c.snapshot);
        ASSERT_TRUE(compiled.ok) << c.text;
        const auto program = Decode(compiled.program);
        ASSERT_TRUE(driver::ValidateFilterProgram(program)) << c.text;
        EXPECT_EQ(driver::RunFilter(program, frame.data(), static_cast<std::uint32_t>(frame.size()),
                                    static_cast<std::uint32_t>(frame.size())),
                  c.result)
            << c.text << " / " << c.snapshot;
    }
}

// An IPv6 packet from 2001:db8::1 to 2001:db8::2 carrying `next` (a TCP
// segment from 51711 to 443, a UDP datagram from 5353 to 53, or an ICMPv6
// echo request), behind `link`: Ethernet (type 0x86dd), one 802.1Q tag of
// VLAN 100, or a Linux cooked header.
enum class Link { Ethernet, Vlan, Cooked };
std::vector<std::uint8_t> Ipv6Frame(Link link, std::uint8_t next) {
    std::vector<std::uint8_t> f;
    if (link == Link::Cooked) {
        f = {0, 0, 0, 1, 0, 6, 0, 0x66, 0x77, 0x88, 0x99, 0xaa, 0, 0, 0x86, 0xdd};
    } else {
        f = {0x33, 0x33, 0, 0, 0, 1, 0x00, 0x66, 0x77, 0x88, 0x99, 0xaa};
        if (link == Link::Vlan)
            f.insert(f.end(), {0x81, 0x00, 0x00, 100});
        f.insert(f.end(), {0x86, 0xdd});
    }
    std::vector<std::uint8_t> segment(next == 6 ? 20 : 8, 0);
    if (next == 6) {
        segment[0] = 0xc9, segment[1] = 0xff, segment[2] = 0x01, segment[3] = 0xbb;
        segment[12] = 0x50;
    } else if (next == 17) {
        segment[0] = 0x14, segment[1] = 0xe9, segment[3] = 53, segment[5] = 8;
    } else {
        segment[0] = 128;
    }
    f.insert(f.end(), {0x60, 0, 0, 0, 0, static_cast<std::uint8_t>(segment.size()), next, 64});
    const std::uint8_t source[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    f.insert(f.end(), source, source + 16);
    f.insert(f.end(), source, source + 15);
    f.push_back(2);
    f.insert(f.end(), segment.begin(), segment.end());
    return f;
}

// The capture filters on IPv6 that libpcap compiles (the builders' "ip6 src
// host ..." among them) run in the driver's filter machine, in its checking
// and its prepared form alike, and pick the frames they name; a cooked
// capture's program is compiled for its own link type.
TEST(FilterCompileTest, Ipv6FiltersRunInTheFilterMachine) {
    const auto tcp = Ipv6Frame(Link::Ethernet, 6);
    const auto udp = Ipv6Frame(Link::Ethernet, 17);
    const auto ping = Ipv6Frame(Link::Ethernet, 58);
    const auto tagged = Ipv6Frame(Link::Vlan, 17);
    const auto v4 = UdpFrame();
    struct Case {
        const char* text;
        std::vector<bool> accepts; // tcp, udp, ping, tagged, v4
    };
    const Case cases[] = {
        {"ip6", {true, true, true, false, false}},
        {"ip", {false, false, false, false, true}},
        {"ip6 host 2001:db8::1", {true, true, true, false, false}},
        {"ip6 src host 2001:db8::1 ", {true, true, true, false, false}},
        {"ip6 dst host 2001:db8::1", {false, false, false, false, false}},
        {"not ip6 dst host 2001:db8::1", {true, true, true, true, true}},
        {"ip6 net 2001:db8::/32", {true, true, true, false, false}},
        {"ip6 and tcp port 443", {true, false, false, false, false}},
        {"ip6 and udp dst port 53", {false, true, false, false, false}},
        {"icmp6", {false, false, true, false, false}},
        {"vlan 100 and ip6 and udp port 53", {false, false, false, true, false}},
        {"udp port 53", {false, true, false, false, true}},
    };
    const std::vector<const std::vector<std::uint8_t>*> frames = {&tcp, &udp, &ping, &tagged, &v4};
    for (const auto& c : cases) {
        const CompiledFilter compiled = CompileFilterText(c.text, 1536);
        ASSERT_TRUE(compiled.ok) << c.text << ": " << compiled.message;
        const auto program = Decode(compiled.program);
        ASSERT_TRUE(driver::ValidateFilterProgram(program)) << c.text;
        const auto prepared = driver::PreparedFilter::Prepare(program);
        ASSERT_TRUE(prepared) << c.text;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const auto& f = *frames[i];
            const auto size = static_cast<std::uint32_t>(f.size());
            const std::uint32_t checked = driver::RunFilter(program, f.data(), size, size);
            EXPECT_EQ(checked != 0, c.accepts[i]) << c.text << " / frame " << i;
            std::uint32_t keep = size;
            EXPECT_EQ(prepared->Run(f.data(), size, keep), checked) << c.text << " / frame " << i;
        }
    }

    const auto cooked = Ipv6Frame(Link::Cooked, 6);
    const auto size = static_cast<std::uint32_t>(cooked.size());
    for (const auto& [link, accepted] :
         {std::pair{LinkKind::LinuxCooked, true}, std::pair{LinkKind::Ethernet, false}}) {
        const CompiledFilter compiled = CompileFilterText("ip6 and tcp port 443", 1536, link);
        ASSERT_TRUE(compiled.ok) << compiled.message;
        EXPECT_EQ(driver::RunFilter(Decode(compiled.program), cooked.data(), size, size) != 0,
                  accepted);
    }
}

// libpcap compiles these to operations outside the driver's filter machine
// (ALU XOR 0xa4, ALU MOD 0x94, and their X forms); the driver would take the
// program and then reject every frame at run time.
TEST(FilterCompileTest, OperationsTheFilterMachineLacksAreRefused) {
    for (const char* text : {"ip[0] ^ 0x45 = 0", "ip[0] % 3 = 0", "ip[0] ^ ip[1] = 0",
                             "ip[0] % ip[1] = 0", "tcp and ip[2:2] % 4 = 0"}) {
        const CompiledFilter compiled = CompileFilterText(text, 1536);
        EXPECT_FALSE(compiled.ok) << text;
        EXPECT_TRUE(compiled.program.empty()) << text;
        EXPECT_EQ(compiled.errorWord, kFilterErrorMessage) << text;
        EXPECT_NE(compiled.message.find("not supported"), std::string::npos) << compiled.message;
    }
    // The operations the machine has still compile, and every instruction of
    // an accepted program is one of them.
    for (const char* text : {"ip[0] & 0xf = 5", "ip[2:2] / 4 = 15", "ip[0] * 2 - 1 = 137",
                             "ip[0] | 0x40 = 0x45", "ip[0] << 1 = 0x8a", "ip[0] >> 4 = 4"}) {
        const CompiledFilter compiled = CompileFilterText(text, 1536);
        ASSERT_TRUE(compiled.ok) << text << ": " << compiled.message;
        for (const auto& insn : Decode(compiled.program))
            EXPECT_TRUE(driver::IsFilterOperation(insn.code)) << text << std::hex << insn.code;
    }
}

TEST(FilterCompileTest, NullTextIsASyntaxError) {
    const CompiledFilter compiled = CompileFilterText(nullptr, 64);
    EXPECT_FALSE(compiled.ok);
    EXPECT_EQ(compiled.errorWord, kFilterErrorSyntax);
}

} // namespace
} // namespace quillet::quillutl
