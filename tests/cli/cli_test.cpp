// quillet-cli run as a program: its output on the bundled sample against the
// expected files, its exit statuses, and the files it writes.

#include "base/bytes.h"
#include "tests/cli/cli_runner.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <netinet/in.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace quillet::cli_testing;

// A variable the test sets for a child replaces the inherited one: getenv takes
// the first entry of a name, so one appended behind it would never be seen. The
// private folders reach the child the same way.
TEST_F(CliTest, AChildSeesTheValuesSetForItAndThePrivateFolders) {
    ::setenv("QUILLET_TEST_PROBE", "inherited", 1);
    const CliResult r = RunProgram("env", {}, {"QUILLET_TEST_PROBE=set", "QUILLET_TEST_NEW=new"});
    ::unsetenv("QUILLET_TEST_PROBE");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> seen;
    for (std::size_t at = 0; at < r.out.size();) {
        const std::size_t end = r.out.find('\n', at);
        const std::string line = r.out.substr(at, end - at);
        if (line.rfind("QUILLET_TEST_", 0) == 0 || line.rfind("XDG_STATE_HOME=", 0) == 0 ||
            line.rfind("HOME=", 0) == 0)
            seen.push_back(line);
        at = end == std::string::npos ? r.out.size() : end + 1;
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"HOME=" + Path("home").string(),
                                              "QUILLET_TEST_NEW=new", "QUILLET_TEST_PROBE=set",
                                              "XDG_STATE_HOME=" + Path("state").string()}));
}

struct ExpectedOutput {
    const char* name;
    std::vector<std::string> args;
    const char* file;
};

TEST_F(CliTest, SampleOutputMatchesTheExpectedFiles) {
    const ExpectedOutput cases[] = {
        {"rows", {"-r", kSample}, "sample_rows.txt"},
        {"details of the first 30",
         {"-r", kSample, "--details", "-c", "30"},
         "sample_details_30.txt"},
        {"statistics", {"-r", kSample, "--stats", "-c", "100000"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult r = RunClassic(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        if (c.file != nullptr) {
            EXPECT_EQ(r.out, ReadFile(kExpected / c.file));
        } else {
            const std::string stats = ReadFile(kExpected / "sample_stats.txt");
            ASSERT_GE(r.out.size(), stats.size());
            EXPECT_EQ(r.out.substr(r.out.size() - stats.size()), stats);
            EXPECT_EQ(r.out.substr(0, r.out.size() - stats.size()),
                      ReadFile(kExpected / "sample_rows.txt"));
        }
    }
}

// The full level: the classic rows' first three fields, a fourth (Info) on
// every row, the IPv6 rows decoded, and its counters after the system's.
TEST_F(CliTest, FullLevelAddsTheInfoFieldAndItsCounters) {
    const CliResult full = RunClassic({"--decode=full", "-r", kSample, "--stats"});
    ASSERT_EQ(full.status, 0) << full.err;
    std::istringstream classicRows(ReadFile(kExpected / "sample_rows.txt"));
    std::istringstream fullRows(full.out);
    std::string classicLine, fullLine;
    int rows = 0;
    while (std::getline(classicRows, classicLine) && std::getline(fullRows, fullLine)) {
        ++rows;
        ASSERT_EQ(std::count(fullLine.begin(), fullLine.end(), '\t'), 3) << fullLine;
        const std::string firstThree = fullLine.substr(0, fullLine.rfind('\t'));
        // Only the IPv6 frames the system shows as their addresses differ.
        if (firstThree != classicLine) {
            EXPECT_NE(firstThree.find("ICMPv6: fe80::"), std::string::npos) << firstThree;
        }
    }
    EXPECT_GT(rows, 300);
    EXPECT_NE(full.out.find("\tEcho request id 1911 seq 1\n"), std::string::npos);
    EXPECT_NE(full.out.find("Total Bytes: 103981\nIPv6: 2 (1%)\nICMPv6: 2 (1%)\n"),
              std::string::npos);

    const CliResult bad = RunCli({"--decode=modern", "-r", kSample});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--decode takes classic or full"), std::string::npos) << bad.err;
}

// A capture file of Linux cooked frames: a UDP datagram over IPv6 from
// 2001:db8::1 port 40000 to 2001:db8::53 port 53, sent by 0:a:95:9d:68:16.
std::string CookedCapture() {
    std::string file;
    const auto put = [&file](std::initializer_list<int> bytes) {
        for (int b : bytes)
            file.push_back(static_cast<char>(b));
    };
    put({0xd4, 0xc3, 0xb2, 0xa1, 2,    0,    4, 0, 0,   0, 0, 0,
         0,    0,    0,    0,    0xff, 0xff, 0, 0, 113, 0, 0, 0});
    put({1, 0, 0, 0, 0, 0, 0, 0, 72, 0, 0, 0, 72, 0, 0, 0});
    put({0, 4, 0, 1, 0, 6, 0, 0x0a, 0x95, 0x9d, 0x68, 0x16, 0, 0, 0x86, 0xdd});
    put({0x60, 0, 0, 0, 0, 16, 17, 64});
    put({0x20, 1, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    put({0x20, 1, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x53});
    put({0x9c, 0x40, 0, 53, 0, 16, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    return file;
}

// Files of other link types open and decode at the full level, read from a
// file or through the stream adapter, and a filter is compiled for the
// records' own link type.
TEST_F(CliTest, CookedCapturesDecodeAndFilterByTheirOwnLinkType) {
    WriteFile(Path("cooked.cap"), CookedCapture());
    const std::string row = "0\tUDP: 2001:db8::1(40000) > 2001:db8::53(53)\t0:a:95:9d:68:16\t";
    const CliResult read =
        RunCli({"--decode=full", "--rows=classic", "-r", Path("cooked.cap").string()});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out.substr(0, row.size()), row);
    const CliResult filtered = RunCli({"--decode=full", "--rows=classic", "-r",
                                       Path("cooked.cap").string(), "ip6 and udp dst port 53"});
    EXPECT_EQ(filtered.out.substr(0, row.size()), row);
    const CliResult refused =
        RunCli({"--decode=full", "--rows=classic", "-r", Path("cooked.cap").string(), "ip"});
    EXPECT_EQ(refused.status, 0) << refused.err;
    EXPECT_EQ(refused.out, "");
    // A file written from it keeps its link type (113), so it reads back the same.
    const CliResult written =
        RunCli({"-r", Path("cooked.cap").string(), "-w", Path("copy.cap").string()});
    EXPECT_EQ(written.status, 0) << written.err;
    const std::string copy = ReadFile(Path("copy.cap"));
    ASSERT_GE(copy.size(), 24u);
    EXPECT_EQ(static_cast<unsigned char>(copy[20]), 113);
    const CliResult again =
        RunCli({"--decode=full", "--rows=classic", "-r", Path("copy.cap").string()});
    EXPECT_EQ(again.out.substr(0, row.size()), row);
    const CliResult streamed = RunCli({"--decode=full", "--rows=classic", "-i", "-", "-c", "1"}, {},
                                      {}, OpenForReading(Path("cooked.cap")));
    EXPECT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_EQ(streamed.out.substr(0, row.size()), row);
}

TEST_F(CliTest, WrittenFileReadsBackAsTheSameRows) {
    const auto written = Path("udp.cap");
    const CliResult first =
        RunClassic({"-r", kSample, "--filter", "udp", "-w", written.string(), "--print"});
    ASSERT_EQ(first.status, 0) << first.err;
    const CliResult again = RunClassic({"-r", written.string()});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(first.out, again.out);
    EXPECT_NE(first.out.find("UDP: "), std::string::npos);
    EXPECT_EQ(first.out.find("TCP: "), std::string::npos);
    // Record by record through libpcap.
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* p = pcap_open_offline(written.c_str(), error);
    ASSERT_NE(p, nullptr) << error;
    EXPECT_EQ(pcap_snapshot(p), 65535); // the file's own, as no -s cuts it
    int records = 0;
    pcap_pkthdr* h = nullptr;
    const u_char* data = nullptr;
    while (pcap_next_ex(p, &h, &data) == 1)
        ++records;
    pcap_close(p);
    EXPECT_EQ(records, static_cast<int>(std::count(first.out.begin(), first.out.end(), '\n')));
}

TEST_F(CliTest, SnapshotLengthAloneCutsEveryFrame) {
    const auto written = Path("cut.cap");
    const CliResult r = RunCli({"-r", kSample, "-s", "34", "-c", "50", "-w", written.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* p = pcap_open_offline(written.c_str(), error);
    ASSERT_NE(p, nullptr) << error;
    pcap_pkthdr* h = nullptr;
    const u_char* data = nullptr;
    int records = 0;
    while (pcap_next_ex(p, &h, &data) == 1) {
        ++records;
        EXPECT_LE(h->caplen, 34u);
        EXPECT_GE(h->len, h->caplen);
    }
    pcap_close(p);
    EXPECT_EQ(records, 50);
}

TEST_F(CliTest, ASnapshotLengthOfZeroIsTheLongestFrame) {
    // -s 0 is the longest frame, never frames cut to nothing or a filter that
    // accepts no byte.
    const CliResult plain = RunClassic({"-r", kSample, "-s", "0"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, ReadFile(kExpected / "sample_rows.txt"));
    const CliResult filtered = RunCli({"-r", kSample, "--filter", "udp", "-s", "0"});
    const CliResult reference = RunCli({"-r", kSample, "--filter", "udp"});
    EXPECT_EQ(filtered.status, 0) << filtered.err;
    EXPECT_FALSE(reference.out.empty());
    EXPECT_EQ(filtered.out, reference.out);
}

TEST_F(CliTest, BigEndianFilesReadTheSame) {
    // The sample with every header field byte-swapped.
    const std::string little = ReadFile(kSample);
    std::string big = little;
    auto swap32 = [&](std::size_t at) {
        std::reverse(big.begin() + static_cast<std::ptrdiff_t>(at),
                     big.begin() + static_cast<std::ptrdiff_t>(at + 4));
    };
    auto swap16 = [&](std::size_t at) { std::swap(big[at], big[at + 1]); };
    swap32(0);
    swap16(4);
    swap16(6);
    for (std::size_t at : {8u, 12u, 16u, 20u})
        swap32(at);
    std::size_t at = 24;
    while (at + 16 <= little.size()) {
        const auto caplen =
            quillet::LoadLe32(reinterpret_cast<const std::uint8_t*>(little.data()) + at + 8);
        for (std::size_t k = 0; k < 16; k += 4)
            swap32(at + k);
        at += 16 + caplen;
    }
    const auto path = Path("big.cap");
    WriteFile(path, big);
    const CliResult r = RunClassic({"-r", path.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ReadFile(kExpected / "sample_rows.txt"));
}

// The first `n` lines of `text`.
std::string FirstLines(const std::string& text, std::size_t n) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < n && at != std::string::npos; ++i) {
        at = text.find('\n', at);
        if (at != std::string::npos)
            ++at;
    }
    return text.substr(0, at);
}

// Where the sample's `n`th record starts.
std::size_t SampleRecordOffset(const std::string& sample, std::size_t n) {
    std::size_t at = 24;
    for (std::size_t i = 0; i < n; ++i)
        at += 16 + quillet::LoadLe32(reinterpret_cast<const std::uint8_t*>(sample.data()) + at + 8);
    return at;
}

TEST_F(CliTest, RefusedInputsAndTheirStatus) {
    std::string other = ReadFile(kSample);
    other[20] = 105; // link type 802.11
    WriteFile(Path("wifi.cap"), other);
    // Cut inside the fifth record: the four before it are printed, then the
    // run fails.
    const std::string sample = ReadFile(kSample);
    WriteFile(Path("cut.cap"), sample.substr(0, SampleRecordOffset(sample, 4) + 20));
    WriteFile(Path("text.cap"), "not a capture file at all");
    const std::string fourRows = FirstLines(ReadFile(kExpected / "sample_rows.txt"), 4);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string errContains;
        std::string out;
    };
    const Case cases[] = {
        {"no arguments", {}, 2, "usage:", ""},
        {"unknown option", {"-E"}, 2, "unknown option -E", ""},
        {"unknown long option",
         {"--frobnicate", "-r", kSample},
         2,
         "unknown option --frobnicate",
         ""},
        {"missing value", {"-r", kSample, "-c"}, 2, "option -c needs a value", ""},
        {"two sources", {"-r", kSample, "-i", "eth0"}, 2, "choose one", ""},
        {"count not a number", {"-r", kSample, "-c", "ten"}, 2, "decimal number", ""},
        {"joined count not a number",
         {"-r", kSample, "--count=1x"},
         2,
         "--count needs a decimal",
         ""},
        {"both filters",
         {"--filter", "ip", "--expression", "ipproto() == TCP", "--print-filter"},
         2,
         "give one of",
         ""},
        {"a filter twice", {"-r", kSample, "--filter", "ip", "udp"}, 2, "give the filter once", ""},
        {"no packets to count", {"-r", kSample, "-c", "0"}, 2, "-c needs a number above 0", ""},
        {"a driver ring too small",
         {"-i", "SAMPLE1", "-B", "255"},
         2,
         "-B takes 256 to 1048576",
         ""},
        {"a driver ring too large",
         {"-i", "SAMPLE1", "-B", "1048577"},
         2,
         "-B takes 256 to 1048576",
         ""},
        {"fields without names", {"-r", kSample, "-T", "fields"}, 2, "-e NAME", ""},
        {"an unknown output form", {"-r", kSample, "-T", "xml"}, 2, "json, fields or csv", ""},
        {"an unknown field",
         {"-r", kSample, "-T", "fields", "-e", "ip.nonsense"},
         2,
         "no field is named \"ip.nonsense\"",
         ""},
        {"a file count alone", {"-r", kSample, "-w", "x", "-W", "3"}, 2, "-W goes with", ""},
        {"rotation without a file", {"-r", kSample, "-C", "1"}, 2, "need -w", ""},
        {"another link type", {"-r", kSample, "-y", "LINUX_SLL"}, 1, "EN10MB", ""},
        {"a missing filter file",
         {"-r", kSample, "-F", Path("none.txt").string()},
         1,
         "none.txt: No such file or directory",
         ""},
        {"expression refused",
         {"-r", kSample, "--expression", "ipproto( == "},
         1,
         "Syntax Error.",
         ""},
        {"filter text refused", {"-r", kSample, "--filter", "tcp port"}, 1, "syntax error", ""},
        {"operation the driver lacks",
         {"-r", kSample, "--filter", "ip[0] ^ 0x45 = 0"},
         1,
         "not supported",
         ""},
        {"modulo",
         {"-r", kSample, "--filter", "ip[0] % 3 = 0", "--print-filter", "-d"},
         1,
         "not supported",
         ""},
        {"missing file",
         {"-r", Path("none.cap").string()},
         1,
         "none.cap: No such file or directory",
         ""},
        {"a folder", {"-r", Path("").string()}, 1, ": Is a directory", ""},
        {"an empty device", {"-r", "/dev/null"}, 1, "/dev/null: the file is empty", ""},
        {"an endless device", {"-r", "/dev/zero"}, 1, "/dev/zero: not a capture file", ""},
        {"not a capture file", {"-r", Path("text.cap").string()}, 1, "not a capture file", ""},
        {"not Ethernet", {"-r", Path("wifi.cap").string()}, 1, "link type is not Ethernet", ""},
        {"record cut short",
         {"-r", Path("cut.cap").string(), "--rows=classic"},
         1,
         "cut short",
         fourRows},
        {"capture file in a missing folder",
         {"-r", kSample, "-w", Path("none/out.cap").string()},
         1,
         "out.cap: No such file or directory",
         ""},
        {"capture file on a full disk",
         {"-r", kSample, "-w", "/dev/full"},
         1,
         "/dev/full: No space left on device",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.errContains), std::string::npos) << r.err;
        if (c.name != std::string("capture file on a full disk")) { // rows go out before the fault
            EXPECT_EQ(r.out, c.out);
        }
    }
}

// -Z: once the input is open the run goes on as the user, so what it opens
// afterwards (the -w file in a folder only root may write) is refused.
TEST_F(CliTest, RelinquishedPrivilegesApplyAfterTheInputIsOpen) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "dropping privileges needs root";
    const auto folder = Path("root-only");
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    const CliResult rows = RunClassic({"-r", kSample, "-Z", "nobody", "-c", "2"});
    EXPECT_EQ(rows.status, 0) << rows.err;
    EXPECT_EQ(rows.out, FirstLines(ReadFile(kExpected / "sample_rows.txt"), 2));
    const CliResult file =
        RunCli({"-r", kSample, "-Z", "nobody", "-w", (folder / "out.cap").string()});
    EXPECT_EQ(file.status, 1);
    EXPECT_NE(file.err.find("Permission denied"), std::string::npos) << file.err;
    const CliResult unknown = RunCli({"-r", kSample, "-Z", "no-such-user-here"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("-Z no-such-user-here: no such user"), std::string::npos)
        << unknown.err;
}

// getopt_long's forms: joined values, "=" values, "--" and trailing filter
// words all give the same run as the plain options.
TEST_F(CliTest, OptionFormsAsGetoptLongTakesThem) {
    const CliResult reference = RunCli({"-r", kSample, "--filter", "udp port 53", "-c", "5"});
    ASSERT_EQ(reference.status, 0) << reference.err;
    ASSERT_EQ(std::count(reference.out.begin(), reference.out.end(), '\n'), 5);
    const std::vector<std::vector<std::string>> forms = {
        {"-r", kSample, "-c5", "--filter", "udp port 53"},
        {"--read=" + kSample, "--count=5", "--filter=udp port 53"},
        {"-n", "-c", "5", "-r", kSample, "udp", "port", "53"},
        {"-r", kSample, "-c5", "--", "udp", "port", "53"},
        {"udp", "port", "53", "-r", kSample, "--count", "5"},
    };
    for (const auto& args : forms) {
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, reference.out) << args[0] << " " << args[1];
    }
}

TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
    for (const char* help : {"-h", "--help"}) {
        const CliResult r = RunCli({help});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("usage: quillet-cli", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--list-adapters"), std::string::npos);
    }
    const CliResult v = RunCli({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "quillet-cli " QUILLET_VERSION_TEXT "\n");
}

TEST_F(CliTest, PrintFilterKeepsEveryBlank) {
    const CliResult f = RunCli({"--filter", "tcp  port 80 ", "--print-filter"});
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, "tcp  port 80 \n");
    const CliResult e =
        RunCli({"--expression", "tcpport(src) == 80 || ipproto() == ICMP", "--print-filter"});
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.out, "tcp src port 80 or ip proto 1 \n");
    const CliResult d = RunCli({"--filter", "arp", "--print-filter", "-d"});
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.out.substr(0, 4), "arp\n");
    EXPECT_NE(d.out.find("(000) 0x0028"), std::string::npos); // load of the Ethernet type
    // -d alone prints the program only, as the capture tools do.
    const CliResult program = RunCli({"-d", "arp"});
    EXPECT_EQ(program.status, 0);
    EXPECT_EQ(program.out, d.out.substr(4));
    const CliResult bad = RunCli({"--filter", "tcp port", "--print-filter", "-d"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
}

TEST_F(CliTest, FilterRunsLikeTheDriverWould) {
    // Only TCP to or from port 80, cut to the snapshot length of 60 bytes.
    const CliResult r = RunCli({"-r", kSample, "--filter", "tcp port 80", "-s", "60", "--stats"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("      TCP: 201 (100%)\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("UDP: "), std::string::npos);
}

// Live captures: a private registry and runtime folder, the sample as a
// replay adapter played flat out, no live adapters.
class CliLiveTest : public CliTest {
protected:
    std::vector<std::string> Env(bool liveAdapters = false) const {
        return {std::string("QUILLET_NDIS_LIVE=") + (liveAdapters ? "1" : "0"),
                "QUILLET_REPLAY_FILES=" + kSample, "QUILLET_REPLAY_FAST=1"};
    }
};

// The rows of an output without their numbers, up to the first line that is
// not a row (the statistics tree).
std::vector<std::string> RowTextsOf(const std::string& out) {
    std::vector<std::string> rows;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || line.find_first_not_of("0123456789") != tab)
            break;
        rows.push_back(line.substr(tab + 1));
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return rows;
}

TEST_F(CliLiveTest, TheAdapterListNamesTheReplayAdapters) {
    const CliResult r = RunCli({"--list-adapters"}, Env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Sample capture (replay)|SAMPLE1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("|REPLAY1\n"), std::string::npos) << r.out;
    // -D numbers them, and -i takes the numbers.
    const CliResult d = RunCli({"-D"}, Env());
    EXPECT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.out.rfind("1.SAMPLE1 (Sample capture (replay)) [Up, Running]\n", 0), 0u) << d.out;
    EXPECT_NE(d.out.find("\n2.REPLAY1 ("), std::string::npos) << d.out;
    const CliResult byNumber = RunClassic({"-i", "2", "-c", "3"}, Env());
    const CliResult byName = RunClassic({"-i", "REPLAY1", "-c", "3"}, Env());
    EXPECT_EQ(byNumber.status, 0) << byNumber.err;
    EXPECT_EQ(RowTextsOf(byNumber.out).size(), 3u) << byNumber.out;
    EXPECT_EQ(RowTextsOf(byNumber.out), RowTextsOf(byName.out));
}

TEST_F(CliLiveTest, ALiveCaptureShowsWhatTheFileShows) {
    const CliResult offline = RunClassic({"-r", kSample, "--filter", "udp"});
    ASSERT_EQ(offline.status, 0) << offline.err;
    // The replay loops over the file.
    std::vector<std::string> fileRows = RowTextsOf(offline.out);
    ASSERT_GT(fileRows.size(), 12u);
    const std::vector<std::string> once = fileRows;
    fileRows.insert(fileRows.end(), once.begin(), once.end());

    const auto written = Path("live.cap");
    const CliResult live = RunClassic({"-i", "REPLAY1", "--filter", "udp", "-c", "12", "--stats",
                                       "-w", written.string(), "--print"},
                                      Env());
    ASSERT_EQ(live.status, 0) << live.err;
    const std::vector<std::string> liveRows = RowTextsOf(live.out);
    ASSERT_EQ(liveRows.size(), 12u) << live.out;
    EXPECT_EQ(live.out.substr(0, 2), "0\t");
    EXPECT_NE(live.out.find("\n11\t"), std::string::npos);
    EXPECT_NE(live.out.find("\nTotal Packets: 12\n"), std::string::npos) << live.out;
    // Frames the adapter indicates while the capture is still being set up
    // (between the hardware filter and the driver buffer) may be lost, so the
    // rows are the file's rows from some frame on, in the file's order.
    bool found = false;
    for (std::size_t first = 0; !found && first < once.size(); ++first)
        found = std::equal(liveRows.begin(), liveRows.end(),
                           fileRows.begin() + static_cast<std::ptrdiff_t>(first));
    EXPECT_TRUE(found) << live.out;

    // What the capture wrote reads back as the same rows.
    const CliResult back = RunClassic({"-r", written.string()});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(live.out.substr(0, back.out.size()), back.out);
    EXPECT_EQ(RowTextsOf(back.out), liveRows);
}

// A live capture with a filter keeps whole frames (not 1536 bytes of them),
// as the file's read does; -s still cuts.
TEST_F(CliLiveTest, AFilterKeepsWholeFramesLive) {
    WriteFile(Path("big.cap"), BigFrameFile());
    const std::vector<std::string> env = {"QUILLET_NDIS_LIVE=0",
                                          "QUILLET_REPLAY_FILES=" + Path("big.cap").string(),
                                          "QUILLET_REPLAY_FAST=1"};
    for (const auto& [cut, expected] :
         {std::pair<const char*, const char*>{nullptr, "3054"}, {"1000", "1000"}}) {
        std::vector<std::string> args = {"-i", "REPLAY1",       "-c", "2",         "-T", "fields",
                                         "-e", "frame.cap_len", "-e", "frame.len", "tcp"};
        if (cut != nullptr)
            args.insert(args.end(), {"-s", cut});
        const CliResult r = RunCli(args, env);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string(expected) + "\t3054\n" + expected + "\t3054\n");
    }
}

TEST_F(CliLiveTest, RefusalsOfALiveCapture) {
    const CliResult filter = RunCli({"-i", "REPLAY1", "--filter", "tcp port", "-c", "1"}, Env());
    EXPECT_EQ(filter.status, 1);
    EXPECT_NE(filter.err.find("syntax error"), std::string::npos) << filter.err;
    // An adapter the library does not list is a failed capture, with or
    // without a filter to test on it, and says why.
    for (const auto& args : {std::vector<std::string>{"-i", "NOSUCH", "-c", "1"},
                             std::vector<std::string>{"-i", "NOSUCH", "udp", "-c", "1"}}) {
        const CliResult adapter = RunCli(args, Env());
        EXPECT_EQ(adapter.status, 1);
        EXPECT_NE(adapter.err.find("NOSUCH: no such adapter"), std::string::npos) << adapter.err;
    }
    // A stream that is no capture says so, from a file as from a pipe, not
    // that the adapter would not open.
    WriteFile(Path("text.cap"), "not a capture file at all");
    const CliResult text =
        RunCli({"-i", "-", "-c", "1"}, Env(), {}, OpenForReading(Path("text.cap")));
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.err.find("-: not a capture file"), std::string::npos) << text.err;
    EXPECT_EQ(text.err.find("Error opening"), std::string::npos) << text.err;
    // Every adapter at once is more than the driver's one binding.
    const CliResult any = RunCli({"-i", "any", "-c", "1"}, Env());
    EXPECT_EQ(any.status, 1);
    EXPECT_NE(any.err.find("binds one adapter at a time"), std::string::npos) << any.err;
}

TEST_F(CliLiveTest, LoopbackTraffic) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "live interfaces need root";
    const int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(45678);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto lastSend = std::chrono::steady_clock::now();
    const CliResult r =
        RunClassic({"-i", "lo", "--filter", "udp dst port 45678", "-c", "3"}, Env(true), [&] {
            if (std::chrono::steady_clock::now() - lastSend > std::chrono::milliseconds(50)) {
                ::sendto(sock, "quillet", 7, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
                lastSend = std::chrono::steady_clock::now();
            }
        });
    ::close(sock);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
    EXPECT_NE(r.out.find("0\tUDP: 127.0.0.1("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" > 127.0.0.1(45678)\t0:0:0:0:0:0 > 0:0:0:0:0:0\n"), std::string::npos)
        << r.out;
}

bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(CliLiveTest, AnInterfaceThatDisappearsEndsTheCaptureAsAFailure) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "network namespaces need root";
    // A veth pair of our own, alone in a namespace of our own. Broadcast pings
    // out of the far end reach the captured end.
    std::random_device random;
    const std::string tag =
        std::to_string(::getpid() % 100000) + "x" + std::to_string(random() % 1000);
    const std::string ns = "quillet-cli-" + tag;
    const std::string near = "qc" + tag;
    const std::string far = "qd" + tag;
    ASSERT_TRUE(Shell("ip netns add " + ns));
    const bool made = Shell("ip -n " + ns + " link add " + near + " type veth peer name " + far) &&
                      Shell("ip -n " + ns + " link set " + near + " up") &&
                      Shell("ip -n " + ns + " addr add 10.9.0.1/24 dev " + far) &&
                      Shell("ip -n " + ns + " link set " + far + " up");
    pid_t pinger = -1;
    if (made) {
        std::vector<std::string> ping = {"ip", "netns", "exec", ns,   "ping", "-b", "-q",
                                         "-i", "0.05",  "-w",   "60", "-I",   far,  "10.9.0.255"};
        std::vector<char*> argv;
        for (std::string& a : ping)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        EXPECT_EQ(posix_spawnp(&pinger, "ip", &quiet, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&quiet);
    }
    // The interface goes once the capture has written a frame: it is running.
    const auto written = Path("disappearing.cap");
    std::vector<std::string> args = {"netns", "exec", ns,   QUILLET_CLI_PATH,
                                     "-i",    near,   "-w", written.string()};
    bool removed = false;
    CliResult r;
    if (made) {
        r = RunProgram("ip", args, Env(true), [&] {
            std::error_code error;
            if (!removed && std::filesystem::file_size(written, error) > 24 && !error)
                removed = Shell("ip -n " + ns + " link del " + near);
        });
    }
    if (pinger > 0) {
        ::kill(pinger, SIGKILL);
        ::waitpid(pinger, nullptr, 0);
    }
    Shell("ip netns del " + ns);
    ASSERT_TRUE(made);
    ASSERT_TRUE(removed);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the adapter can no longer be read"), std::string::npos) << r.err;
}

// Starts quillet-cli with `args` and its standard output on `outFd` (closed
// here), for a second process feeding a stream.
pid_t SpawnWriter(const std::vector<std::string>& args, int outFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    std::string program = QUILLET_CLI_PATH;
    std::vector<std::string> copies = args;
    std::vector<char*> argv{program.data()};
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outFd);
    return pid;
}

int WaitFor(pid_t pid) {
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

TEST_F(CliTest, StandardInputAndOutputCarryCaptures) {
    const std::string rows = ReadFile(kExpected / "sample_rows.txt");
    // -r -: the sample on standard input.
    const CliResult in = RunClassic({"-r", "-"}, {}, {}, OpenForReading(kSample));
    EXPECT_EQ(in.status, 0) << in.err;
    EXPECT_EQ(in.out, rows);

    // -w -: the capture on standard output, and no rows there.
    const CliResult out = RunCli({"-r", kSample, "-w", "-"});
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.err, "");
    ASSERT_GE(out.out.size(), 24u);
    EXPECT_EQ(out.out.substr(0, 8), std::string("\xd4\xc3\xb2\xa1\x02\x00\x03\x00", 8));
    WriteFile(Path("out.cap"), out.out);
    const CliResult back = RunClassic({"-r", Path("out.cap").string()});
    EXPECT_EQ(back.out, rows);

    if (!Have("tshark"))
        GTEST_SKIP() << "tshark is not installed";
    // A peer reads what -w - wrote: as many frames, of the same lengths.
    const std::vector<std::string> quiet = {"HOME=" + Path("").string(),
                                            "XDG_CONFIG_HOME=" + Path("").string()};
    const CliResult lengths = RunProgram(
        "tshark", {"-r", Path("out.cap").string(), "-T", "fields", "-e", "frame.cap_len"}, quiet);
    ASSERT_EQ(lengths.status, 0) << lengths.err;
    const CliResult ours =
        RunProgram("tshark", {"-r", kSample, "-T", "fields", "-e", "frame.cap_len"}, quiet);
    EXPECT_EQ(lengths.out, ours.out);
    EXPECT_EQ(std::count(lengths.out.begin(), lengths.out.end(), '\n'),
              std::count(rows.begin(), rows.end(), '\n'));

    // The peer's pcapng of the sample reads as the sample, from a file and
    // from standard input.
    const CliResult converted = RunProgram(
        "tshark", {"-r", kSample, "-F", "pcapng", "-w", Path("s.pcapng").string()}, quiet);
    ASSERT_EQ(converted.status, 0) << converted.err;
    const CliResult ng = RunClassic({"-r", Path("s.pcapng").string()});
    EXPECT_EQ(ng.status, 0) << ng.err;
    EXPECT_EQ(ng.out, rows);
    const CliResult ngIn = RunClassic({"-r", "-"}, {}, {}, OpenForReading(Path("s.pcapng")));
    EXPECT_EQ(ngIn.out, rows);

    // The time stamps too: the details (which show each packet's time) of
    // the peer's pcapng and of its nanosecond classic file are the sample's.
    const std::string details = ReadFile(kExpected / "sample_details_30.txt");
    EXPECT_EQ(RunClassic({"-r", Path("s.pcapng").string(), "--details", "-c", "30"}).out, details);
    const CliResult nano =
        RunProgram("editcap", {"-F", "nsecpcap", kSample, Path("nano.cap").string()}, quiet);
    ASSERT_EQ(nano.status, 0) << nano.err;
    EXPECT_EQ(RunClassic({"-r", Path("nano.cap").string(), "--details", "-c", "30"}).out, details);
}

// A stream read into a file: what has come is in the file while the stream
// waits for more, not only once it ends.
TEST_F(CliTest, AStreamWrittenToAFileHasItsRecordsThereWhileItWaits) {
    const std::string sample = ReadFile(kSample);
    const auto written = Path("from-stream.cap");
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::atomic<bool> seen{false};
    std::thread feeder([&] {
        // All of the sample, then the stream stays open until the file holds it.
        EXPECT_EQ(::write(fds[1], sample.data(), sample.size()),
                  static_cast<ssize_t>(sample.size()));
        seen.wait(false);
        ::close(fds[1]);
    });
    const CliResult r = RunCli(
        {"-r", "-", "-w", written.string()}, {},
        [&] {
            std::error_code error;
            if (!seen && std::filesystem::file_size(written, error) == sample.size() && !error) {
                seen = true;
                seen.notify_one();
            }
        },
        fds[0]);
    if (!seen) { // the feeder must end whatever happened
        seen = true;
        seen.notify_one();
    }
    feeder.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(RunClassic({"-r", written.string()}).out, ReadFile(kExpected / "sample_rows.txt"));
}

// A capture stream from a second process through a pipe, and through a FIFO:
// the stream adapter indicates its frames through the driver, and the end
// of the stream ends the capture with every frame shown.
TEST_F(CliLiveTest, AStreamFromAnotherProcessIsAnAdapter) {
    const std::string rows = ReadFile(kExpected / "sample_rows.txt");
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t writer = SpawnWriter({"-r", kSample, "-w", "-"}, fds[1]);
    const CliResult piped = RunClassic({"-i", "-"}, Env(), {}, fds[0]);
    EXPECT_EQ(WaitFor(writer), 0);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(RowTextsOf(piped.out), RowTextsOf(rows));
    const std::size_t frames = RowTextsOf(rows).size();
    EXPECT_NE(piped.err.find(std::to_string(frames) + " packets captured, 0 dropped by the driver"),
              std::string::npos)
        << piped.err;

    // A FIFO with -c and a filter: the driver's filter machine decides.
    const auto fifo = Path("stream");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const CliResult udp = RunClassic({"-r", kSample, "--filter", "udp", "-c", "7"});
    pid_t fifoWriter = -1;
    std::thread opener([&] {
        // Opening for writing waits for the capture to open the FIFO.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        fifoWriter = SpawnWriter({"-r", kSample, "-w", "-"}, fd);
    });
    const CliResult fromFifo = RunClassic({"-i", fifo.string(), "-c", "7", "udp"}, Env());
    // Should the capture never have opened the FIFO, this open lets the
    // opener's go on.
    const int unblock = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    opener.join();
    if (unblock >= 0)
        ::close(unblock);
    EXPECT_EQ(fromFifo.status, 0) << fromFifo.err;
    EXPECT_EQ(RowTextsOf(fromFifo.out), RowTextsOf(udp.out));
    ::kill(fifoWriter, SIGTERM); // it may still wait to write the rest
    WaitFor(fifoWriter);
}

// A stream waits for the capture instead of losing frames: a file on
// standard input many times the driver's buffer, read faster than its rows
// are made, comes through whole.
TEST_F(CliLiveTest, AStreamFasterThanTheCaptureLosesNothing) {
    constexpr std::uint32_t kFrames = 20000;
    constexpr std::uint32_t kFrameBytes = 1514;
    const auto file = Path("big.cap");
    {
        pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
        ASSERT_NE(dead, nullptr);
        pcap_dumper_t* out = pcap_dump_open(dead, file.c_str());
        ASSERT_NE(out, nullptr);
        std::vector<std::uint8_t> frame(kFrameBytes, 0);
        std::fill_n(frame.begin(), 6, 0xff);
        quillet::StoreBe16(frame.data() + 12, 0x88b5); // local experimental: one row each
        for (std::uint32_t i = 0; i < kFrames; ++i) {
            quillet::StoreBe32(frame.data() + 6, i);
            pcap_pkthdr header{};
            header.ts.tv_sec = 1766000000 + i;
            header.caplen = header.len = kFrameBytes;
            pcap_dump(reinterpret_cast<u_char*>(out), &header, frame.data());
        }
        pcap_dump_close(out);
        pcap_close(dead);
    }
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    const CliResult r = RunClassic({"-i", "-"}, Env(), {}, in);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(RowTextsOf(r.out).size(), kFrames);
    EXPECT_NE(r.err.find(std::to_string(kFrames) + " packets captured, 0 dropped by the driver"),
              std::string::npos)
        << r.err;
}

// A stream is decoded away from the capture thread; its statistics count
// every protocol as the file's do, with rows and when it is only written.
TEST_F(CliLiveTest, AStreamsStatisticsAreTheFilesStatistics) {
    const std::vector<std::vector<std::string>> cases = {
        {"--stats"},
        {"--stats", "-w", Path("stats.cap").string()},
    };
    for (const std::vector<std::string>& options : cases) {
        SCOPED_TRACE(options.size());
        std::vector<std::string> file = {"-r", kSample};
        file.insert(file.end(), options.begin(), options.end());
        std::vector<std::string> stream = {"-i", "-"};
        stream.insert(stream.end(), options.begin(), options.end());
        const CliResult r = RunClassic(file);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_NE(r.out.find("UDP: "), std::string::npos) << r.out;
        const CliResult i = RunClassic(stream, Env(), {}, OpenForReading(kSample));
        EXPECT_EQ(i.status, 0) << i.err;
        EXPECT_EQ(i.out, r.out);
    }
}

// A stream's rows show as its frames come, not only once enough of them have
// gathered to be handed on, or once the stream ends: the stream stays open
// until all of what it sent is shown.
TEST_F(CliLiveTest, AStreamsRowsShowWhileItWaitsForMore) {
    const std::string sample = ReadFile(kSample);
    const std::vector<std::string> rows = RowTextsOf(ReadFile(kExpected / "sample_rows.txt"));
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::atomic<bool> release{false};
    std::thread feeder([&] {
        EXPECT_EQ(::write(fds[1], sample.data(), sample.size()),
                  static_cast<ssize_t>(sample.size()));
        release.wait(false);
        ::close(fds[1]);
    });
    bool shownWhileOpen = false;
    const auto start = std::chrono::steady_clock::now();
    const CliResult r = RunClassic(
        {"-i", "-"}, Env(),
        [&] {
            if (release)
                return;
            shownWhileOpen = gSoFar != nullptr && RowTextsOf(gSoFar->out) == rows;
            // Ten seconds without the rows: the stream ends, the test fails.
            if (shownWhileOpen ||
                std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
                release = true;
                release.notify_one();
            }
        },
        fds[0]);
    if (!release) {
        release = true;
        release.notify_one();
    }
    feeder.join();
    EXPECT_TRUE(shownWhileOpen) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(RowTextsOf(r.out), rows);
}

// Without a driver host each program runs the driver itself, and the
// user's second one cannot reach the first's: it says so and fails, rather
// than calling every adapter unknown.
TEST_F(CliLiveTest, ASecondProgramWhileTheDriverIsInUseSaysWhy) {
    ::setenv("QUILLET_NDIS_LIVE", "0", 1);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t first = SpawnWriter({"-i", "SAMPLE1", "-w", "-"}, fds[1]);
    ::unsetenv("QUILLET_NDIS_LIVE");
    // Its capture file's header comes once its capture runs.
    char header[24];
    std::size_t got = 0;
    while (got < sizeof header) {
        const ssize_t n = ::read(fds[0], header + got, sizeof header - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    const CliResult second = RunCli({"-D"}, Env());
    const CliResult third = RunCli({"-i", "SAMPLE1", "-c", "1"}, Env());
    ::kill(first, SIGINT);
    EXPECT_EQ(WaitFor(first), 0);
    ::close(fds[0]);
    ASSERT_EQ(got, sizeof header);
    for (const CliResult* r : {&second, &third}) {
        EXPECT_EQ(r->status, 1);
        EXPECT_NE(r->err.find("the capture driver is in use by another program"), std::string::npos)
            << r->err;
        EXPECT_EQ(r->err.find("no such adapter"), std::string::npos) << r->err;
    }
}

// A stream is the reading program's own adapter: a capture of the same user
// that feeds it holds the driver in its own process, and the two still run
// side by side (quillet-cli -i eth0 -w - | quillet-cli -i -).
TEST_F(CliLiveTest, ACaptureOfTheSameUserCanFeedAStream) {
    ::setenv("QUILLET_NDIS_LIVE", "0", 1);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t feeder = SpawnWriter({"-i", "SAMPLE1", "-c", "40", "-w", "-"}, fds[1]);
    ::unsetenv("QUILLET_NDIS_LIVE");
    const CliResult piped = RunClassic({"-i", "-", "-c", "5"}, Env(), {}, fds[0]);
    ::kill(feeder, SIGTERM); // it may still wait to write the rest
    WaitFor(feeder);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(RowTextsOf(piped.out).size(), 5u) << piped.out << piped.err;
    EXPECT_EQ(piped.err.find("in use"), std::string::npos) << piped.err;
    // The stream's private driver folder is gone with the program.
    for (const auto& entry : std::filesystem::directory_iterator(Path("runtime") / "quillet"))
        EXPECT_EQ(entry.path().filename().string().rfind("stream-", 0), std::string::npos)
            << entry.path();
}

// ^C ends an endless capture as a success: the rows so far, the written
// file whole, and the summary line last on standard error.
TEST_F(CliLiveTest, InterruptEndsTheCaptureWithTheSummary) {
    bool sent = false;
    const auto written = Path("until-interrupt.cap");
    const CliResult r =
        RunClassic({"-i", "REPLAY1", "-w", written.string(), "--print"}, Env(), [&] {
            // Once rows come, the capture runs: interrupt it.
            if (!sent && gSoFar != nullptr && gSoFar->out.find('\n') != std::string::npos)
                sent = ::kill(gRunning, SIGINT) == 0;
        });
    ASSERT_TRUE(sent);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::size_t rows = std::count(r.out.begin(), r.out.end(), '\n');
    EXPECT_GT(rows, 0u);
    // The last line; the replay runs flat out, so the driver may refuse frames.
    const std::size_t start = r.err.rfind('\n', r.err.size() - 2);
    const std::string last = r.err.substr(start == std::string::npos ? 0 : start + 1);
    unsigned long captured = 0, driver = 0, kernel = 0;
    ASSERT_EQ(std::sscanf(last.c_str(),
                          "%lu packets captured, %lu dropped by the driver, %lu dropped by the "
                          "kernel\n",
                          &captured, &driver, &kernel),
              3)
        << r.err;
    EXPECT_EQ(captured, rows);
    const CliResult back = RunClassic({"-r", written.string()});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, r.out);
}

// A reader that goes away (| head -c 1) ends the run quietly with status 0,
// for rows, details, machine-readable records and a capture on standard
// output, from a file and from a live adapter alike.
TEST_F(CliLiveTest, ABrokenPipeEndsQuietly) {
    // Some megabytes of output, more than a pipe holds.
    const std::string sample = ReadFile(kSample);
    std::string longer = sample;
    for (int i = 0; i < 20; ++i)
        longer += sample.substr(24);
    WriteFile(Path("longer.cap"), longer);
    const std::string input = Path("longer.cap").string();
    const std::vector<std::vector<std::string>> cases = {
        {"-r", input},
        {"-r", input, "--details"},
        {"-r", input, "-vX"},
        {"-r", input, "-T", "json"},
        {"-r", input, "-w", "-"},
        {"-i", "REPLAY1", "--details"},
        {"-i", "REPLAY1", "-w", "-"},
    };
    for (const auto& args : cases) {
        std::string command = std::string("'") + QUILLET_CLI_PATH + "'";
        for (const std::string& a : args)
            command += " '" + a + "'";
        SCOPED_TRACE(command);
        const CliResult r = RunProgram(
            "bash", {"-c", command + " | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}"}, Env());
        EXPECT_EQ(r.status, 0) << r.err;
        // Only a live capture's summary line, nothing about the pipe.
        EXPECT_EQ(r.err.find("pipe"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("quillet-cli:"), std::string::npos) << r.err;
    }
}

} // namespace
