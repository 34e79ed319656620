#include "capfile/capture_file_reader.h"
#include "tests/capfile/capture_file_builder.h"
#include "tests/support/private_folders.h"

#include <cerrno>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quillet::capfile {
namespace {

using testing::BuiltFile;
using testing::ClassicFileBuilder;
using testing::MarkedFrame;
using testing::PcapngFileBuilder;

struct Seen {
    std::uint64_t seconds;
    std::uint32_t nanoseconds;
    std::uint32_t wireLength;
    std::uint32_t capturedLength;
    std::uint8_t lastByte;
    std::uint32_t interfaceIndex;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{" << s.seconds << "." << s.nanoseconds << " wire " << s.wireLength << " cap "
              << s.capturedLength << " last " << int(s.lastByte) << " if " << s.interfaceIndex
              << "}";
}

struct Outcome {
    std::vector<Seen> packets;
    ReadStatus end = ReadStatus::End;
    std::uint32_t error = 0;
    std::size_t seenAhead = 0; // packets that PeekAhead gave before Next did
    std::size_t mostAhead = 0; // the most packets seen ahead at one time
};

// Reads to the end, waiting on streams. With `lead`, looks up to that many
// packets ahead after each one, and checks that each packet looked at ahead
// is the one Next() gives in its turn.
Outcome ReadAll(CaptureFileReader& reader, std::size_t lead = 0) {
    Outcome out;
    Packet p;
    std::deque<std::vector<std::uint8_t>> ahead;
    for (;;) {
        const ReadStatus s = reader.Next(&p);
        if (s == ReadStatus::Packet && !ahead.empty()) {
            EXPECT_EQ(std::vector<std::uint8_t>(p.bytes.begin(), p.bytes.end()), ahead.front())
                << "packet " << out.packets.size();
            ahead.pop_front();
            ++out.seenAhead;
        }
        EXPECT_EQ(reader.PacketsAhead(), ahead.size());
        while (s == ReadStatus::Packet && ahead.size() < lead) {
            const auto next = reader.PeekAhead();
            if (!next)
                break;
            ahead.emplace_back(next->begin(), next->end());
        }
        out.mostAhead = std::max(out.mostAhead, ahead.size());
        if (s == ReadStatus::Packet) {
            out.packets.push_back({p.seconds, p.nanoseconds, p.wireLength, p.CapturedLength(),
                                   p.bytes.empty() ? std::uint8_t{0} : p.bytes.back(),
                                   p.interfaceIndex});
            continue;
        }
        if (s == ReadStatus::Wait) {
            reader.WaitForInput(-1, -1);
            continue;
        }
        out.end = s;
        out.error = reader.ErrorCode();
        return out;
    }
}

Outcome ReadBytes(const std::vector<std::uint8_t>& bytes, std::size_t lead = 0) {
    auto reader = CaptureFileReader::FromBytes(bytes);
    return ReadAll(reader, lead);
}

// Writes `bytes` into a pipe from another thread, `chunk` bytes at a time,
// while the reader reads its other end.
Outcome ReadThroughPipe(const std::vector<std::uint8_t>& bytes, std::size_t chunk,
                        std::size_t lead = 0) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::thread writer([&] {
        for (std::size_t at = 0; at < bytes.size(); at += chunk) {
            const std::size_t n = std::min(chunk, bytes.size() - at);
            EXPECT_EQ(::write(fds[1], bytes.data() + at, n), static_cast<ssize_t>(n));
        }
        ::close(fds[1]);
    });
    auto reader = CaptureFileReader::FromDescriptor(fds[0]);
    Outcome out;
    if (reader) {
        out = ReadAll(*reader, lead);
    } else {
        out.end = ReadStatus::Error;
        out.error = reader.ErrorCode();
    }
    writer.join();
    return out;
}

const std::vector<std::uint8_t> kShort = MarkedFrame(1, 60);
const std::vector<std::uint8_t> kLong = MarkedFrame(2, 1514);
const std::vector<std::uint8_t> kOdd = MarkedFrame(3, 61); // pcapng pads it

struct FormatCase {
    const char* name;
    std::function<BuiltFile()> build;
    std::vector<Seen> expected;
};

std::vector<FormatCase> FormatCases() {
    const Seen a{1000, 500000000, 60, 60, kShort.back(), 0};
    const Seen b{1001, 1000, 1514, 1514, kLong.back(), 0};
    const Seen c{1002, 999999000, 61, 61, kOdd.back(), 0};
    auto classic = [](bool big, bool nano) {
        const std::uint32_t k = nano ? 1000 : 1;
        return ClassicFileBuilder(big, nano)
            .Add(1000, 500000 * k, kShort)
            .Add(1001, 1 * k, kLong)
            .Add(1002, 999999 * k, kOdd)
            .Build();
    };
    auto pcapng = [](bool big) {
        return PcapngFileBuilder(big)
            .Section()
            .Interface()
            .Enhanced(0, 1000500000, kShort)
            .Enhanced(0, 1001000001, kLong)
            .Enhanced(0, 1002999999, kOdd)
            .Build();
    };
    std::vector<FormatCase> cases = {
        {"classic little-endian microseconds", [=] { return classic(false, false); }, {a, b, c}},
        {"classic big-endian microseconds", [=] { return classic(true, false); }, {a, b, c}},
        {"classic little-endian nanoseconds", [=] { return classic(false, true); }, {a, b, c}},
        {"classic big-endian nanoseconds", [=] { return classic(true, true); }, {a, b, c}},
        {"pcapng little-endian", [=] { return pcapng(false); }, {a, b, c}},
        {"pcapng big-endian", [=] { return pcapng(true); }, {a, b, c}},
    };
    // Interface 0 counts microseconds, 1 nanoseconds, 2 in 2^-10 s from an
    // offset of 100 s; a simple packet belongs to interface 0 and has no
    // time; blocks of other kinds are stepped over; a second section in the
    // other byte order starts its interfaces again from 0, and its snapshot
    // length cuts only its simple packets.
    cases.push_back({"pcapng several interfaces and sections",
                     [] {
                         auto f = PcapngFileBuilder(false)
                                      .Section()
                                      .Interface(1, 0)
                                      .Interface(1, 0, std::uint8_t{9})
                                      .Other(4, 40) // name resolution
                                      .Interface(1, 0, std::uint8_t{0x8A}, std::int64_t{100})
                                      .Enhanced(2, 1024 * 5 + 512, kShort)
                                      .Enhanced(1, 7000000000ull + 42, kLong)
                                      .Simple(kOdd)
                                      .Other(5, 28) // interface statistics
                                      .Build();
                         auto g = PcapngFileBuilder(true)
                                      .Section()
                                      .Interface(1, 40)
                                      .Enhanced(0, 9000001, kShort)
                                      .Simple(kLong)
                                      .Build();
                         f.bytes.insert(f.bytes.end(), g.bytes.begin(), g.bytes.end());
                         return f;
                     },
                     {{105, 500000000, 60, 60, kShort.back(), 2},
                      {7, 42, 1514, 1514, kLong.back(), 1},
                      {0, 0, 61, 61, kOdd.back(), 0},
                      {9, 1000, 60, 60, kShort.back(), 0},
                      {0, 0, 1514, 40, kLong[39], 0}}});
    return cases;
}

TEST(CaptureFileReaderTest, ReadsEveryFormatFromMemoryFilesAndPipes) {
    testing::PrivateFolders folders;
    for (const FormatCase& c : FormatCases()) {
        SCOPED_TRACE(c.name);
        const BuiltFile file = c.build();
        const Outcome fromBytes = ReadBytes(file.bytes);
        EXPECT_EQ(fromBytes.end, ReadStatus::End) << CaptureFileErrorText(fromBytes.error);
        EXPECT_EQ(fromBytes.packets, c.expected);

        const auto path = folders.File("case.cap");
        testing::WriteBytes(path, file.bytes);
        auto reader = CaptureFileReader::Open(path.string());
        ASSERT_TRUE(reader) << CaptureFileErrorText(reader.ErrorCode());
        EXPECT_FALSE(reader->IsStream());
        const Outcome fromFile = ReadAll(*reader);
        EXPECT_EQ(fromFile.end, ReadStatus::End);
        EXPECT_EQ(fromFile.packets, c.expected);
        // A regular file starts over.
        ASSERT_TRUE(reader->Rewind());
        EXPECT_EQ(ReadAll(*reader).packets, c.expected);

        // Through a pipe in pieces that split every header and block.
        for (std::size_t chunk : {std::size_t{7}, std::size_t{4096}}) {
            const Outcome piped = ReadThroughPipe(file.bytes, chunk);
            EXPECT_EQ(piped.end, ReadStatus::End) << CaptureFileErrorText(piped.error);
            EXPECT_EQ(piped.packets, c.expected) << "chunk " << chunk;
        }
    }
}

TEST(CaptureFileReaderTest, LookingAheadGivesTheComingPacketsAndChangesNothing) {
    // Every format, in memory and through a pipe in pieces (the window then
    // holds parts of records), one and several packets ahead: each packet
    // looked at ahead is the one Next() gives later, and Next() gives what
    // it gives without looking ahead (ReadAll checks both).
    for (const FormatCase& c : FormatCases()) {
        SCOPED_TRACE(c.name);
        const BuiltFile file = c.build();
        for (std::size_t lead : {std::size_t{1}, std::size_t{12}}) {
            const Outcome fromBytes = ReadBytes(file.bytes, lead);
            EXPECT_EQ(fromBytes.end, ReadStatus::End) << CaptureFileErrorText(fromBytes.error);
            EXPECT_EQ(fromBytes.packets, c.expected);
            // In memory the whole file is in the window: all packets after
            // the first of each section are seen ahead (each file's first
            // section has three packets; one file has two sections).
            const std::size_t sections = std::string_view(c.name).ends_with("sections") ? 2 : 1;
            EXPECT_EQ(fromBytes.seenAhead, fromBytes.packets.size() - sections) << lead;
            EXPECT_EQ(fromBytes.mostAhead, std::min<std::size_t>(lead, 2)) << lead;
            for (std::size_t chunk : {std::size_t{7}, std::size_t{100}}) {
                const Outcome piped = ReadThroughPipe(file.bytes, chunk, lead);
                EXPECT_EQ(piped.end, ReadStatus::End) << CaptureFileErrorText(piped.error);
                EXPECT_EQ(piped.packets, c.expected) << "chunk " << chunk;
            }
        }
    }
}

// The two earlier readers disagreed here: a record whose wire length is below
// its captured length holds at least the bytes it holds, so the wire length
// is raised to the captured length (the filter machine's "len" then sees the
// same frame in every path); the link type is the low 16 bits of the field,
// whatever the bits above say.
TEST(CaptureFileReaderTest, WireLengthNeverBelowCapturedAndLinkTypeIsItsLow16Bits) {
    const Outcome classic =
        ReadBytes(ClassicFileBuilder(false, false, 0x10000001).Add(1, 0, kLong, 100).Build().bytes);
    ASSERT_EQ(classic.packets.size(), 1u);
    EXPECT_EQ(classic.packets[0].wireLength, 1514u);
    EXPECT_EQ(classic.packets[0].capturedLength, 1514u);

    const Outcome ng = ReadBytes(
        PcapngFileBuilder().Section().Interface().Enhanced(0, 0, kLong, 100).Build().bytes);
    ASSERT_EQ(ng.packets.size(), 1u);
    EXPECT_EQ(ng.packets[0].wireLength, 1514u);

    // A wire length above the captured one stays: the frame was cut.
    const Outcome cut = ReadBytes(ClassicFileBuilder().Add(1, 0, kShort, 9000).Build().bytes);
    ASSERT_EQ(cut.packets.size(), 1u);
    EXPECT_EQ(cut.packets[0].wireLength, 9000u);
}

// Every link type a decoder reads opens, and each packet carries its kind:
// the file's in a classic file, its interface's in pcapng.
TEST(CaptureFileReaderTest, PacketsCarryTheLinkKindOfTheirFileOrInterface) {
    const std::vector<std::uint8_t> frame(20, 0x45);
    const std::pair<std::uint32_t, LinkKind> types[] = {
        {1, LinkKind::Ethernet},  {113, LinkKind::LinuxCooked}, {276, LinkKind::LinuxCooked2},
        {101, LinkKind::RawIp},   {12, LinkKind::RawIp},        {228, LinkKind::RawIPv4},
        {229, LinkKind::RawIPv6}, {0, LinkKind::BsdLoopback},   {108, LinkKind::OpenBsdLoopback},
    };
    for (const auto& [type, kind] : types) {
        auto reader = CaptureFileReader::FromBytes(
            ClassicFileBuilder(false, false, type).Add(1, 0, frame).Build().bytes);
        Packet packet;
        ASSERT_EQ(reader.Next(&packet), ReadStatus::Packet) << type;
        EXPECT_EQ(packet.link, kind) << type;
    }
    auto reader = CaptureFileReader::FromBytes(PcapngFileBuilder()
                                                   .Section()
                                                   .Interface(1)
                                                   .Interface(276)
                                                   .Enhanced(1, 5, frame)
                                                   .Enhanced(0, 6, frame)
                                                   .Build()
                                                   .bytes);
    Packet packet;
    ASSERT_EQ(reader.Next(&packet), ReadStatus::Packet);
    EXPECT_EQ(packet.link, LinkKind::LinuxCooked2);
    ASSERT_EQ(reader.Next(&packet), ReadStatus::Packet);
    EXPECT_EQ(packet.link, LinkKind::Ethernet);
}

TEST(CaptureFileReaderTest, CutAtEveryOffsetGivesTheWholePacketsBeforeIt) {
    const BuiltFile files[] = {
        ClassicFileBuilder(true).Add(1, 0, kShort).Add(2, 0, kOdd).Add(3, 0, kShort).Build(),
        PcapngFileBuilder()
            .Section()
            .Interface()
            .Enhanced(0, 1, kShort)
            .Other(5, 12)
            .Simple(kOdd)
            .Enhanced(0, 3, kShort)
            .Build(),
    };
    for (const BuiltFile& file : files) {
        for (std::size_t cut = 0; cut <= file.bytes.size(); ++cut) {
            SCOPED_TRACE(cut);
            const std::vector<std::uint8_t> head(file.bytes.begin(),
                                                 file.bytes.begin() + static_cast<long>(cut));
            const Outcome out = ReadBytes(head);
            // Looking ahead stops before the cut record and changes nothing.
            const Outcome peeking = ReadBytes(head, 4);
            EXPECT_EQ(peeking.packets, out.packets);
            EXPECT_EQ(peeking.end, out.end);
            EXPECT_EQ(peeking.error, out.error);
            std::size_t whole = 0;
            while (whole < file.packetEnds.size() && file.packetEnds[whole] <= cut)
                ++whole;
            EXPECT_EQ(out.packets.size(), whole);
            const bool clean = std::find(file.boundaries.begin(), file.boundaries.end(), cut) !=
                               file.boundaries.end();
            if (cut == 0) {
                EXPECT_EQ(out.error, EmptyFile);
            } else if (clean) {
                EXPECT_EQ(out.end, ReadStatus::End) << CaptureFileErrorText(out.error);
            } else {
                EXPECT_EQ(out.end, ReadStatus::Error);
                EXPECT_EQ(out.error, Truncated);
            }
        }
    }
}

TEST(CaptureFileReaderTest, RefusesWhatIsNotAnEthernetCaptureOrIsDamaged) {
    auto classicWithRecord = [](std::uint32_t captured) {
        auto f = ClassicFileBuilder().Add(1, 0, kShort).Build().bytes;
        StoreLe32(f.data() + 24 + 8, captured);
        return f;
    };
    auto ngWith = [](auto change) {
        auto f = PcapngFileBuilder().Section().Interface().Enhanced(0, 1, kShort).Build().bytes;
        change(f);
        return f;
    };
    constexpr std::size_t kEpb = 28 + 20; // section header, then interface block
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t packets;
        std::uint32_t error;
    } cases[] = {
        {"garbage", std::vector<std::uint8_t>(64, 0x5A), 0, NotCaptureFile},
        {"classic version 3",
         [] {
             auto f = ClassicFileBuilder().Build().bytes;
             StoreLe16(f.data() + 4, 3);
             return f;
         }(),
         0, UnsupportedVersion},
        {"classic radio link type", ClassicFileBuilder(false, false, 127).Build().bytes, 0,
         NotEthernet},
        {"classic record longer than any frame", classicWithRecord(262145), 0, DamagedRecord},
        {"classic record past the end", classicWithRecord(61), 0, Truncated},
        {"pcapng version 2", PcapngFileBuilder().Section(2).Build().bytes, 0, UnsupportedVersion},
        {"pcapng radio link type", PcapngFileBuilder().Section().Interface(127).Build().bytes, 0,
         NotEthernet},
        {"pcapng bad byte-order magic",
         ngWith([](auto& f) { StoreLe32(f.data() + 8, 0x11223344); }), 0, NotCaptureFile},
        {"pcapng packet of an undescribed interface",
         ngWith([](auto& f) { StoreLe32(f.data() + kEpb + 8, 1); }), 0, DamagedRecord},
        {"pcapng captured length past the block",
         ngWith([](auto& f) { StoreLe32(f.data() + kEpb + 20, 61); }), 0, DamagedRecord},
        {"pcapng lengths disagree", ngWith([](auto& f) { StoreLe32(f.data() + f.size() - 4, 4); }),
         0, DamagedRecord},
        {"pcapng length not a multiple of 4",
         ngWith([](auto& f) { StoreLe32(f.data() + kEpb + 4, 90); }), 0, DamagedRecord},
        {"pcapng packet before any interface",
         PcapngFileBuilder().Section().Simple(kShort).Build().bytes, 0, DamagedRecord},
        {"pcapng good packet then a block without a section",
         [] {
             auto f = PcapngFileBuilder().Section().Interface().Enhanced(0, 1, kShort).Build();
             auto g = PcapngFileBuilder().Interface().Build();
             f.bytes.insert(f.bytes.end(), g.bytes.begin(), g.bytes.end());
             // The second interface is fine: it belongs to the same section.
             auto h = PcapngFileBuilder().Enhanced(1, 2, kLong).Build();
             f.bytes.insert(f.bytes.end(), h.bytes.begin(), h.bytes.end());
             f.bytes[f.bytes.size() - 1] ^= 0x01; // but the last block's trailer is bent
             return f.bytes;
         }(),
         1, DamagedRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = ReadBytes(c.bytes);
        EXPECT_EQ(out.packets.size(), c.packets);
        EXPECT_EQ(out.end, ReadStatus::Error);
        EXPECT_EQ(out.error, c.error) << CaptureFileErrorText(out.error);
    }
}

TEST(CaptureFileReaderTest, OpenReportsTheSystemsReasonAndNeverBlocks) {
    testing::PrivateFolders folders;
    const auto empty = folders.File("empty.cap");
    testing::WriteBytes(empty, {});
    const auto fifo = folders.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::uint32_t error;
    } cases[] = {
        {folders.File("missing.cap").string(), ENOENT},
        {folders.Root().string(), EISDIR},
        {"/dev/zero", 0}, // opens; its header is the problem
        {empty.string(), EmptyFile},
        {fifo.string(), 0}, // opens at once without a writer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto reader = CaptureFileReader::Open(c.path);
        EXPECT_EQ(reader.ErrorCode(), c.error) << CaptureFileErrorText(reader.ErrorCode());
    }
    auto zero = CaptureFileReader::Open("/dev/zero");
    ASSERT_TRUE(zero);
    Packet p;
    EXPECT_EQ(zero->Next(&p), ReadStatus::Error);
    EXPECT_EQ(zero->ErrorCode(), NotCaptureFile);
    EXPECT_EQ(CaptureFileErrorText(ENOENT), "No such file or directory");
}

TEST(CaptureFileReaderTest, FifoWaitsForItsWriterThenReadsToItsEnd) {
    testing::PrivateFolders folders;
    const auto fifo = folders.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto reader = CaptureFileReader::Open(fifo.string());
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->IsStream());
    EXPECT_FALSE(reader->Rewind());
    Packet p;
    // No writer yet: nothing, and no end either.
    EXPECT_EQ(reader->Next(&p), ReadStatus::Wait);
    EXPECT_FALSE(reader->WaitForInput(-1, 0));

    const auto bytes = PcapngFileBuilder().Section().Interface().Enhanced(0, 5, kShort).Build();
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.bytes.data(), bytes.bytes.size()),
                  static_cast<ssize_t>(bytes.bytes.size()));
        ::close(fd);
    });
    const Outcome out = ReadAll(*reader);
    writer.join();
    EXPECT_EQ(out.end, ReadStatus::End);
    ASSERT_EQ(out.packets.size(), 1u);
    EXPECT_EQ(out.packets[0].nanoseconds, 5000u);
}

TEST(CaptureFileReaderTest, DashReadsStandardInput) {
    const auto bytes = ClassicFileBuilder().Add(7, 0, kShort).Add(8, 0, kLong).Build().bytes;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int saved = ::dup(STDIN_FILENO);
    ASSERT_EQ(::dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
    auto reader = CaptureFileReader::Open("-");
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ::close(fds[0]);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->IsStream());
    std::thread writer([&] {
        EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fds[1]);
    });
    const Outcome out = ReadAll(*reader);
    writer.join();
    EXPECT_EQ(out.end, ReadStatus::End);
    EXPECT_EQ(out.packets.size(), 2u);
}

// Blocks the reader does not keep are stepped over however long they are,
// also when they arrive in pieces; the window never has to hold them.
TEST(CaptureFileReaderTest, StepsOverBlocksLongerThanItsWindow) {
    const auto file = PcapngFileBuilder()
                          .Section()
                          .Interface()
                          .Other(0x00000BAD, 3 * ReadWindow::kLimit)
                          .Enhanced(0, 1, kShort)
                          .Build();
    const Outcome out = ReadThroughPipe(file.bytes, 65536);
    EXPECT_EQ(out.end, ReadStatus::End) << CaptureFileErrorText(out.error);
    EXPECT_EQ(out.packets.size(), 1u);
}

} // namespace
} // namespace quillet::capfile
