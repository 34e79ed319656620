// quillet-cli beside the classic capture tool and the field-printing
// analyser, run as black-box peers on the same files: the same records
// written for the same options and filters, the same file sets, the same
// time fields and dumps, and the same field values.

#include "base/bytes.h"
#include "tests/cli/cli_runner.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <pcap/pcap.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quillet::cli_testing;

struct Record {
    long seconds = 0;
    long microseconds = 0;
    unsigned capturedLength = 0;
    unsigned wireLength = 0;
    std::string bytes;
    bool operator==(const Record&) const = default;
    friend void PrintTo(const Record& r, std::ostream* os) {
        *os << r.seconds << "." << r.microseconds << " " << r.capturedLength << "/" << r.wireLength;
    }
};

// The records of a capture file, read through libpcap; empty with
// `*opened` false when it cannot be read.
std::vector<Record> RecordsOf(const std::filesystem::path& path, bool* opened = nullptr) {
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* p = pcap_open_offline(path.c_str(), error);
    if (opened != nullptr)
        *opened = p != nullptr;
    std::vector<Record> records;
    if (p == nullptr)
        return records;
    pcap_pkthdr* h = nullptr;
    const u_char* data = nullptr;
    while (pcap_next_ex(p, &h, &data) == 1) {
        records.push_back({static_cast<long>(h->ts.tv_sec), static_cast<long>(h->ts.tv_usec),
                           h->caplen, h->len,
                           std::string(reinterpret_cast<const char*>(data), h->caplen)});
    }
    pcap_close(p);
    return records;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The files of `folder` whose names start with `prefix`, sorted.
std::vector<std::string> FilesStartingWith(const std::filesystem::path& folder,
                                           const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class CliPeerTest : public CliTest {
protected:
    void SetUp() override {
        if (!Have("tcpdump"))
            GTEST_SKIP() << "tcpdump is not installed";
    }
    // tcpdump reading `input` with `args`: numeric (no look-ups), as root
    // (its own default would drop to a user that cannot write here).
    CliResult Tcpdump(const std::string& input, std::vector<std::string> args) const {
        std::vector<std::string> all = {"-n", "-Z", "root", "-r", input};
        all.insert(all.end(), args.begin(), args.end());
        return RunProgram("tcpdump", all, PeerEnv());
    }
    // The sample's records `times` over, each pass one hour after the last:
    // a file of some megabytes for the size rotations.
    std::filesystem::path LongerSample(int times) const {
        const std::string sample = ReadFile(kSample);
        std::string out = sample.substr(0, 24);
        for (int pass = 0; pass < times; ++pass) {
            std::size_t at = 24;
            while (at + 16 <= sample.size()) {
                const auto* p = reinterpret_cast<const std::uint8_t*>(sample.data()) + at;
                const std::uint32_t length = quillet::LoadLe32(p + 8);
                std::string record = sample.substr(at, 16 + length);
                auto* r = reinterpret_cast<std::uint8_t*>(record.data());
                quillet::StoreLe32(r,
                                   quillet::LoadLe32(r) + static_cast<std::uint32_t>(pass) * 3600);
                out += record;
                at += 16 + length;
            }
        }
        const auto path = Path("longer.cap");
        WriteFile(path, out);
        return path;
    }
};

// -w with -c, -s 0 and filters writes the records the classic tool writes,
// byte for byte, time stamps and lengths included. (A file read with -s N is
// cut to N here, as a live capture would be; the classic tool cuts only what
// it captures, so that case is this tool's alone: see
// SnapshotLengthAloneCutsEveryFrame.)
TEST_F(CliPeerTest, WrittenRecordsAreTheClassicToolsForTheSameOptions) {
    WriteFile(Path("big.cap"), BigFrameFile());
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"a count", kSample, {"-c", "7"}},
        {"a snapshot length of 0", kSample, {"-s", "0"}},
        {"a filter", kSample, {"tcp"}},
        {"a filter with a port", kSample, {"udp", "port", "53"}},
        {"a count and a filter", kSample, {"-c", "5", "tcp"}},
        {"a filter of bytes", kSample, {"not arp and ip[8] < 64"}},
        {"a filter from a file", kSample, {"-F", Path("filter.txt").string()}},
        {"a whole long frame with a filter", Path("big.cap").string(), {"tcp"}},
    };
    WriteFile(Path("filter.txt"), "# the web\ntcp port 80\n  or icmp\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> theirs = c.args;
        theirs.insert(theirs.begin(), {"-w", Path("theirs.cap").string()});
        const CliResult peer = Tcpdump(c.input, theirs);
        ASSERT_EQ(peer.status, 0) << peer.err;
        std::vector<std::string> ours = {"-r", c.input, "-w", Path("ours.cap").string()};
        ours.insert(ours.end(), c.args.begin(), c.args.end());
        const CliResult r = RunCli(ours);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, ""); // -w prints no rows
        const std::vector<Record> expected = RecordsOf(Path("theirs.cap"));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(RecordsOf(Path("ours.cap")), expected);
    }
    // --print shows the rows anyway, as many as were written.
    const CliResult printed =
        RunCli({"-r", kSample, "-w", Path("ours.cap").string(), "--print", "-c", "9"});
    EXPECT_EQ(Lines(printed.out).size(), 9u);
}

// -C, -C with -W and -W's digits make the file names and contents the
// classic tool makes; the analyser reads every file of the set.
TEST_F(CliPeerTest, FileSetsAreTheClassicToolsAndReadBack) {
    const auto input = LongerSample(30).string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"by size", {"-C", "1"}},
        {"a ring of two", {"-C", "1", "-W", "2"}},
        {"a ring of twelve", {"-C", "1", "-W", "12"}},
        {"a ring of one", {"-C", "1", "-W", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto theirs = Path("theirs");
        const auto ours = Path("ours");
        std::filesystem::create_directories(theirs);
        std::filesystem::create_directories(ours);
        std::vector<std::string> peerArgs = {"-w", (theirs / "set").string()};
        peerArgs.insert(peerArgs.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(Tcpdump(input, peerArgs).status, 0);
        std::vector<std::string> args = {"-r", input, "-w", (ours / "set").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult r = RunCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> names = FilesStartingWith(theirs, "set");
        ASSERT_GT(names.size(), 0u);
        EXPECT_EQ(FilesStartingWith(ours, "set"), names);
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            bool opened = false;
            const std::vector<Record> mine = RecordsOf(ours / name, &opened);
            EXPECT_TRUE(opened);
            EXPECT_EQ(mine, RecordsOf(theirs / name));
            if (Have("tshark")) {
                const CliResult read = RunProgram(
                    "tshark", {"-r", (ours / name).string(), "-T", "fields", "-e", "frame.len"},
                    PeerEnv());
                EXPECT_EQ(read.status, 0) << read.err;
                EXPECT_EQ(Lines(read.out).size(), mine.size());
            }
        }
        std::filesystem::remove_all(theirs);
        std::filesystem::remove_all(ours);
    }
}

// -G splits a read file by its packets' own time (the classic tool uses the
// clock, so a file read at once lands in one file there): one file a period,
// named by its time, together holding every record once; -W ends it after
// that many files.
TEST_F(CliPeerTest, TimedFilesSplitAtTheirPackets) {
    const auto input = LongerSample(3).string();
    const std::vector<Record> all = RecordsOf(input);
    const CliResult r =
        RunCli({"-r", input, "-w", Path("").string() + "/t-%H%M.cap", "-G", "3600"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> names = FilesStartingWith(Path(""), "t-");
    EXPECT_EQ(names, (std::vector<std::string>{"t-0926.cap", "t-1026.cap", "t-1126.cap"}));
    std::vector<Record> joined;
    for (const std::string& name : names) {
        const std::vector<Record> part = RecordsOf(Path("") / name);
        EXPECT_EQ(part.size(), all.size() / 3) << name;
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, all);

    const CliResult two =
        RunCli({"-r", input, "-w", Path("").string() + "/w-%H.cap", "-G", "3600", "-W", "2"});
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(FilesStartingWith(Path(""), "w-"),
              (std::vector<std::string>{"w-09.cap", "w-10.cap"}));
}

// The time field first in each row, in every form of -t, is the classic
// tool's (the test's time zone is UTC).
TEST_F(CliPeerTest, TimeFieldsAreTheClassicTools) {
    struct Case {
        std::vector<std::string> args;
        int words; // the words of the time field
    };
    const Case cases[] = {
        {{}, 1},         {{"-tt"}, 1},           {{"-ttt"}, 1},   {{"-tttt"}, 2},
        {{"-ttttt"}, 1}, {{"-tt", "--nano"}, 1}, {{"--nano"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "none" : c.args[0]);
        const CliResult peer = Tcpdump(kSample, c.args);
        std::vector<std::string> args = {"-r", kSample};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult r = RunCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> theirs = Lines(peer.out);
        const std::vector<std::string> ours = Lines(r.out);
        ASSERT_EQ(ours.size(), theirs.size());
        // The field with its leading blanks (the spans have one).
        auto timeOf = [&](const std::string& line) {
            std::size_t end = line.find_first_not_of(' ');
            for (int w = 0; w < c.words && end != std::string::npos; ++w)
                end = line.find(' ', end + 1);
            return line.substr(0, end);
        };
        for (std::size_t i = 0; i < ours.size(); ++i)
            ASSERT_EQ(timeOf(ours[i]), timeOf(theirs[i])) << ours[i] << "\n" << theirs[i];
    }
    // -t: no time at all; the row starts with the summary.
    const CliResult none = RunCli({"-r", kSample, "-t", "-c", "1"});
    EXPECT_EQ(none.out, "ARP(Req): 192.168.1.23 > 192.168.1.1\n");
}

// -x, -xx, -X, -XX and -A show the bytes under each row as the classic tool
// does, line for line.
TEST_F(CliPeerTest, DumpsAreTheClassicTools) {
    for (const char* form : {"-x", "-xx", "-X", "-XX", "-A"}) {
        SCOPED_TRACE(form);
        const CliResult peer = Tcpdump(kSample, {form});
        const CliResult r = RunCli({"-r", kSample, form});
        ASSERT_EQ(r.status, 0) << r.err;
        // The rows differ (each tool's summary); the lines under them are the same.
        auto dumpLines = [](const std::string& text) {
            std::vector<std::string> lines;
            for (const std::string& line : Lines(text)) {
                if (line.size() < 16 || line[2] != ':' || line[5] != ':' || line[8] != '.')
                    lines.push_back(line);
            }
            return lines;
        };
        EXPECT_EQ(dumpLines(r.out), dumpLines(peer.out));
    }
}

} // namespace
