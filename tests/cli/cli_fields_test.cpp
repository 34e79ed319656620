// -T fields, -T json and -T csv: the values of the fields a well-known
// analyser shows under the same names (run as a black-box peer on the same
// frames), and the three forms agreeing with each other.

#include "base/bytes.h"
#include "tests/cli/cli_runner.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quillet::cli_testing;
using Bytes = std::string;

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(separator, start);
        parts.push_back(line.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

Bytes Be16(unsigned v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}

// An Ethernet frame (VLAN 7 when `tagged`) carrying IPv4 and TCP from
// 192.0.2.1:`source` to 192.0.2.2:`destination` with `payload`.
Bytes TcpFrame(unsigned source, unsigned destination, const Bytes& payload, bool tagged = false) {
    Bytes tcp = Be16(source) + Be16(destination) + Bytes("\0\0\0\1\0\0\0\1", 8) +
                Bytes("\x50\x18", 2) + Be16(64240) + Bytes(4, '\0') + payload;
    Bytes ip = Bytes("\x45\0", 2) + Be16(static_cast<unsigned>(20 + tcp.size())) +
               Bytes("\0\1\x40\0\x40\x06\0\0", 8) + Bytes("\xc0\0\2\1\xc0\0\2\2", 8);
    Bytes ethernet = Bytes("\2\0\0\0\0\2\2\0\0\0\0\1", 12);
    if (tagged)
        ethernet += Bytes("\x81\0\0\7", 4);
    return ethernet + Bytes("\x08\0", 2) + ip + tcp;
}

// A TLS ClientHello naming `server`.
Bytes ClientHello(const std::string& server) {
    const Bytes name = Bytes(1, '\0') + Be16(static_cast<unsigned>(server.size())) + server;
    const Bytes list = Be16(static_cast<unsigned>(name.size())) + name;
    const Bytes extension = Be16(0) + Be16(static_cast<unsigned>(list.size())) + list;
    const Bytes body = Bytes("\3\3", 2) + Bytes(32, '\x11') + Bytes(1, '\0') + Be16(2) +
                       Bytes("\x13\x01", 2) + Bytes("\1\0", 2) +
                       Be16(static_cast<unsigned>(extension.size())) + extension;
    const Bytes handshake =
        Bytes(1, '\1') + Bytes(1, '\0') + Be16(static_cast<unsigned>(body.size())) + body;
    return Bytes("\x16\3\1", 3) + Be16(static_cast<unsigned>(handshake.size())) + handshake;
}

// A capture file of `frames`, one a second.
Bytes CaptureFile(const std::vector<Bytes>& frames) {
    Bytes file(24, '\0');
    auto* h = reinterpret_cast<std::uint8_t*>(file.data());
    quillet::StoreLe32(h, 0xa1b2c3d4);
    quillet::StoreLe16(h + 4, 2);
    quillet::StoreLe16(h + 6, 4);
    quillet::StoreLe32(h + 16, 65535);
    quillet::StoreLe32(h + 20, 1);
    std::uint32_t second = 1700000000;
    for (const Bytes& frame : frames) {
        Bytes record(16, '\0');
        auto* r = reinterpret_cast<std::uint8_t*>(record.data());
        quillet::StoreLe32(r, second++);
        quillet::StoreLe32(r + 4, 250000);
        quillet::StoreLe32(r + 8, static_cast<std::uint32_t>(frame.size()));
        quillet::StoreLe32(r + 12, static_cast<std::uint32_t>(frame.size()));
        file += record + frame;
    }
    return file;
}

// Our name and the analyser's, for the fields both show.
struct SharedField {
    const char* ours;
    const char* theirs;
};
constexpr SharedField kShared[] = {
    {"frame.number", "frame.number"},
    {"frame.len", "frame.len"},
    {"frame.cap_len", "frame.cap_len"},
    {"frame.time_epoch", "frame.time_epoch"},
    {"eth.src", "eth.src"},
    {"eth.dst", "eth.dst"},
    {"eth.type", "eth.type"},
    {"vlan.id", "vlan.id"},
    {"arp.opcode", "arp.opcode"},
    {"arp.src.hw_mac", "arp.src.hw_mac"},
    {"arp.src.proto_ipv4", "arp.src.proto_ipv4"},
    {"arp.dst.proto_ipv4", "arp.dst.proto_ipv4"},
    {"ip.version", "ip.version"},
    {"ip.hdr_len", "ip.hdr_len"},
    {"ip.len", "ip.len"},
    {"ip.id", "ip.id"},
    {"ip.flags.df", "ip.flags.df"},
    {"ip.frag_offset", "ip.frag_offset"},
    {"ip.ttl", "ip.ttl"},
    {"ip.proto", "ip.proto"},
    {"ip.checksum", "ip.checksum"},
    {"ip.src", "ip.src"},
    {"ip.dst", "ip.dst"},
    {"ip6.src", "ipv6.src"},
    {"ip6.dst", "ipv6.dst"},
    {"ip6.nxt", "ipv6.nxt"},
    {"ip6.hlim", "ipv6.hlim"},
    {"icmp.type", "icmp.type"},
    {"icmp.code", "icmp.code"},
    {"icmpv6.type", "icmpv6.type"},
    {"igmp.type", "igmp.type"},
    {"igmp.maddr", "igmp.maddr"},
    {"tcp.srcport", "tcp.srcport"},
    {"tcp.dstport", "tcp.dstport"},
    {"tcp.seq_raw", "tcp.seq_raw"},
    {"tcp.ack_raw", "tcp.ack_raw"},
    {"tcp.hdr_len", "tcp.hdr_len"},
    {"tcp.flags", "tcp.flags"},
    {"tcp.window_size_value", "tcp.window_size_value"},
    {"tcp.len", "tcp.len"},
    {"udp.srcport", "udp.srcport"},
    {"udp.dstport", "udp.dstport"},
    {"udp.length", "udp.length"},
    {"dns.id", "dns.id"},
    {"dns.flags.response", "dns.flags.response"},
    {"dns.qry.name", "dns.qry.name"},
    {"dns.qry.type", "dns.qry.type"},
    {"dns.count.answers", "dns.count.answers"},
    {"tls.sni", "tls.handshake.extensions_server_name"},
    {"http.request.method", "http.request.method"},
    {"http.request.uri", "http.request.uri"},
    {"http.host", "http.host"},
    {"http.response.code", "http.response.code"},
    {"dhcp.option.dhcp", "dhcp.option.dhcp"},
    {"ntp.mode", "ntp.flags.mode"},
};

// The analyser's text of a value in ours: hexadecimal numbers and its
// booleans as numbers.
std::string Normalised(const std::string& value) {
    if (value.rfind("0x", 0) == 0)
        return std::to_string(std::strtoull(value.c_str(), nullptr, 16));
    if (value == "True")
        return "1";
    if (value == "False")
        return "0";
    return value;
}

class CliFieldsTest : public CliTest {
protected:
    void SetUp() override {
        if (!Have("tshark"))
            GTEST_SKIP() << "tshark is not installed";
        WriteFile(Path("fixture.cap"),
                  CaptureFile(
                      {TcpFrame(50000, 443, ClientHello("shop.example.org")),
                       TcpFrame(50001, 80, "GET /a?b=c HTTP/1.1\r\nHost: x.test\r\n\r\n", true)}));
        // A response alone, which the analyser leaves as bare TCP.
        WriteFile(Path("response.cap"),
                  CaptureFile({TcpFrame(80, 50001, "HTTP/1.1 404 Not Found\r\n\r\n")}));
    }
    // The analyser's fields of `input`: one row of values per frame, and the
    // frame's layers (to leave out what it reads across frames or inside
    // other packets, which this tool reads one frame at a time).
    std::vector<std::vector<std::string>> Theirs(const std::string& input) const {
        std::vector<std::string> args = {"-r", input,          "-T", "fields",
                                         "-E", "occurrence=f", "-e", "frame.protocols"};
        for (const SharedField& f : kShared)
            args.insert(args.end(), {"-e", f.theirs});
        const CliResult r = RunProgram("tshark", args, PeerEnv());
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::vector<std::string>> rows;
        for (const std::string& line : Lines(r.out))
            rows.push_back(Split(line, '\t'));
        return rows;
    }
    std::vector<std::vector<std::string>> Ours(const std::string& input) const {
        std::vector<std::string> args = {"-r", input, "-T", "fields"};
        for (const SharedField& f : kShared)
            args.insert(args.end(), {"-e", f.ours});
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::vector<std::string>> rows;
        for (const std::string& line : Lines(r.out))
            rows.push_back(Split(line, '\t'));
        return rows;
    }
};

TEST_F(CliFieldsTest, SharedFieldsHoldTheAnalysersValues) {
    for (const std::string& input : {kSample, Path("fixture.cap").string()}) {
        SCOPED_TRACE(input);
        const auto theirs = Theirs(input);
        const auto ours = Ours(input);
        ASSERT_EQ(ours.size(), theirs.size());
        int compared = 0;
        for (std::size_t row = 0; row < ours.size(); ++row) {
            const std::string& layers = theirs[row][0];
            // Reassembled datagrams, packets inside ICMP errors, damaged
            // messages and HTTP over UDP (SSDP) are read differently by design.
            const bool skip = layers.find("_ws.malformed") != std::string::npos ||
                              layers.find("icmp:ip") != std::string::npos ||
                              layers.find("ssdp") != std::string::npos ||
                              layers.find(":data") != std::string::npos;
            ASSERT_EQ(ours[row].size(), std::size(kShared));
            for (std::size_t i = 0; i < std::size(kShared); ++i) {
                const std::string theirsValue =
                    i + 1 < theirs[row].size() ? Normalised(theirs[row][i + 1]) : "";
                const std::string& oursValue = ours[row][i];
                if (std::string(kShared[i].ours) == "frame.time_epoch") {
                    EXPECT_NEAR(std::stod(oursValue), std::stod(theirsValue), 1e-6);
                    continue;
                }
                if (skip && i > 3)
                    continue;
                EXPECT_EQ(oursValue, theirsValue)
                    << kShared[i].ours << " of frame " << ours[row][0] << " (" << layers << ")";
                compared += oursValue.empty() ? 0 : 1;
            }
        }
        EXPECT_GT(compared, input == kSample ? 1000 : 40);
    }
    // The fixture's application fields are there to be compared.
    const auto fixture = Ours(Path("fixture.cap").string());
    ASSERT_EQ(fixture.size(), 2u);
    auto column = [](const char* name) {
        for (std::size_t i = 0; i < std::size(kShared); ++i) {
            if (std::string(kShared[i].ours) == name)
                return i;
        }
        return std::size(kShared);
    };
    EXPECT_EQ(fixture[0][column("tls.sni")], "shop.example.org");
    EXPECT_EQ(fixture[1][column("http.request.uri")], "/a?b=c");
    EXPECT_EQ(fixture[1][column("vlan.id")], "7");
    const auto response = Ours(Path("response.cap").string());
    ASSERT_EQ(response.size(), 1u);
    EXPECT_EQ(response[0][column("http.response.code")], "404");
}

// The flat JSON object of a frame: its keys and values as text (numbers as
// written, strings without their quotes; the fields' texts have no escapes
// in these files).
std::map<std::string, std::string> FlatObject(const std::string& line) {
    std::map<std::string, std::string> object;
    EXPECT_EQ(line.front(), '{');
    EXPECT_EQ(line.back(), '}');
    std::size_t at = 1;
    while (at < line.size() && line[at] == '"') {
        const std::size_t keyEnd = line.find('"', at + 1);
        const std::string key = line.substr(at + 1, keyEnd - at - 1);
        EXPECT_EQ(line[keyEnd + 1], ':');
        std::size_t valueStart = keyEnd + 2;
        std::size_t valueEnd;
        std::string value;
        if (line[valueStart] == '"') {
            valueEnd = line.find('"', valueStart + 1);
            value = line.substr(valueStart + 1, valueEnd - valueStart - 1);
            ++valueEnd;
        } else {
            valueEnd = line.find_first_of(",}", valueStart);
            value = line.substr(valueStart, valueEnd - valueStart);
            EXPECT_EQ(value.find_first_not_of("0123456789."), std::string::npos) << value;
        }
        EXPECT_TRUE(object.emplace(key, value).second) << "twice: " << key;
        at = valueEnd + 1;
    }
    EXPECT_EQ(at, line.size());
    return object;
}

// One flat object per line, a key per field the frame has, holding the
// value -T fields shows; -T csv the same values after its header line.
TEST_F(CliFieldsTest, JsonFieldsAndCsvAgree) {
    const CliResult list = RunCli({"--list-fields"});
    ASSERT_EQ(list.status, 0);
    std::vector<std::string> names;
    for (const std::string& line : Lines(list.out))
        names.push_back(line.substr(0, line.find('\t')));
    ASSERT_GT(names.size(), 50u);
    for (const std::string& input : {kSample, Path("fixture.cap").string()}) {
        SCOPED_TRACE(input);
        const CliResult json = RunCli({"-r", input, "-T", "json"});
        ASSERT_EQ(json.status, 0) << json.err;
        std::vector<std::string> args = {"-r", input, "-T", "fields"};
        std::vector<std::string> csvArgs = {"-r", input, "-T", "csv"};
        for (const std::string& name : names) {
            args.insert(args.end(), {"-e", name});
            csvArgs.insert(csvArgs.end(), {"-e", name});
        }
        const CliResult fields = RunCli(args);
        const CliResult csv = RunCli(csvArgs);
        const std::vector<std::string> objects = Lines(json.out);
        const std::vector<std::string> rows = Lines(fields.out);
        const std::vector<std::string> csvRows = Lines(csv.out);
        ASSERT_EQ(objects.size(), rows.size());
        ASSERT_EQ(csvRows.size(), rows.size() + 1);
        std::string header;
        for (const std::string& name : names)
            header += (header.empty() ? "" : ",") + name;
        EXPECT_EQ(csvRows[0], header);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto object = FlatObject(objects[i]);
            const std::vector<std::string> values = Split(rows[i], '\t');
            ASSERT_EQ(values.size(), names.size());
            for (std::size_t k = 0; k < names.size(); ++k) {
                const auto found = object.find(names[k]);
                EXPECT_EQ(found == object.end() ? "" : found->second, values[k]) << names[k];
            }
            // Without commas or quotes in these values, a CSV row is the same
            // values joined with commas.
            if (rows[i].find_first_of(",\"") == std::string::npos) {
                std::string joined = rows[i];
                std::replace(joined.begin(), joined.end(), '\t', ',');
                EXPECT_EQ(csvRows[i + 1], joined);
            }
        }
    }
}

} // namespace
