#include "capfile/capture_file_writer.h"
#include "tests/capture/frames.h"
#include "tests/support/private_folders.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <pcap/pcap.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet {
namespace {

std::filesystem::path TempPath(const char* name) {
    return std::filesystem::temp_directory_path() /
           (std::string("quillet-capture-") + std::to_string(::getpid()) + "-" + name);
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CaptureFile, GlobalHeaderBytes) {
    const auto h = CaptureFileHeader(1536);
    const std::uint8_t expected[24] = {0xd4, 0xc3, 0xb2, 0xa1, 2, 0, 3, 0, 0, 0, 0, 0,
                                       0,    0,    0,    0,    0, 6, 0, 0, 1, 0, 0, 0};
    EXPECT_TRUE(std::equal(h.begin(), h.end(), expected));
    EXPECT_EQ(CaptureFileSnapshotLength(true, 1536), 1514u);
    EXPECT_EQ(CaptureFileSnapshotLength(false, 1536), 1536u);
}

// A file of one link type holds all its records: opened before any frame is
// known (a live capture to a file), its header takes the link type of the
// first record; one opened for a kind keeps it when the records are of it.
TEST(CaptureFile, TheHeaderTakesTheLinkTypeOfTheFirstRecord) {
    const auto frame = test::OpaqueFrame(40);
    const struct {
        LinkKind opened;
        LinkKind first;
        LinkKind second;
        std::uint32_t type;
    } cases[] = {
        {LinkKind::Ethernet, LinkKind::LinuxCooked, LinkKind::Ethernet, 113},
        {LinkKind::Ethernet, LinkKind::Ethernet, LinkKind::RawIp, 1},
        {LinkKind::RawIPv6, LinkKind::RawIPv6, LinkKind::RawIPv6, 229},
        {LinkKind::Ethernet, LinkKind::BsdLoopback, LinkKind::BsdLoopback, 0},
    };
    for (const auto& c : cases) {
        const auto path = TempPath("linked.cap");
        auto file = CaptureFile::Open(path.string(), 1514, c.opened);
        ASSERT_TRUE(file);
        CaptureRecordHeader h{1700000000, 0, 40, 40, 20};
        h.link = c.first;
        ASSERT_TRUE(file->Append(h, frame));
        h.link = c.second;
        ASSERT_TRUE(file->Append(h, frame));
        ASSERT_TRUE(file->Close());
        const auto bytes = ReadAll(path);
        ASSERT_EQ(bytes.size(), 24u + 2 * 56);
        EXPECT_EQ(LoadLe32(&bytes[20]), c.type);
        std::filesystem::remove(path);
    }
}

TEST(CaptureFile, ARecordIsSixteenBytesPlusTheCapturedBytes) {
    const auto path = TempPath("sixty.cap");
    auto file = CaptureFile::Open(path.string(), 1514);
    ASSERT_TRUE(file);
    const auto frame = test::OpaqueFrame(60);
    CaptureRecordHeader h{1700000000, 123456, 60, 64, 20};
    ASSERT_TRUE(file->Append(h, frame));
    file->Close();
    EXPECT_FALSE(file->Append(h, frame)); // closed
    const auto bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), 100u);
    EXPECT_EQ(LoadLe32(&bytes[24]), 1700000000u);
    EXPECT_EQ(LoadLe32(&bytes[28]), 123456u);
    EXPECT_EQ(LoadLe32(&bytes[32]), 60u);
    EXPECT_EQ(LoadLe32(&bytes[36]), 64u);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), bytes.begin() + 40));
    std::filesystem::remove(path);
}

TEST(CaptureFile, OpenFailsWhereNoFileCanBeCreated) {
    EXPECT_FALSE(CaptureFile::Open("/nonexistent-folder/x.cap", 1514));
}

TEST(CaptureFile, LibpcapReadsItBackRecordByRecord) {
    const auto path = TempPath("readback.cap");
    std::vector<std::vector<std::uint8_t>> frames = {
        test::UdpFrame(1032, 80, 60), test::OpaqueFrame(61), test::UdpFrame(53, 5353, 1514)};
    {
        auto file = CaptureFile::Open(path.string(), 1514);
        ASSERT_TRUE(file);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            CaptureRecordHeader h{static_cast<std::uint32_t>(1000 + i),
                                  static_cast<std::uint32_t>(10 * i),
                                  static_cast<std::uint32_t>(frames[i].size()),
                                  static_cast<std::uint32_t>(frames[i].size() + 4), 20};
            ASSERT_TRUE(file->Append(h, frames[i]));
        }
    }
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* p = pcap_open_offline(path.c_str(), error);
    ASSERT_NE(p, nullptr) << error;
    EXPECT_EQ(pcap_datalink(p), DLT_EN10MB);
    EXPECT_EQ(pcap_snapshot(p), 1514);
    EXPECT_EQ(pcap_major_version(p), 2);
    EXPECT_EQ(pcap_minor_version(p), 3);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        pcap_pkthdr* h = nullptr;
        const u_char* data = nullptr;
        ASSERT_EQ(pcap_next_ex(p, &h, &data), 1);
        EXPECT_EQ(h->ts.tv_sec, static_cast<long>(1000 + i));
        EXPECT_EQ(h->ts.tv_usec, static_cast<long>(10 * i));
        EXPECT_EQ(h->caplen, frames[i].size());
        EXPECT_EQ(h->len, frames[i].size() + 4);
        EXPECT_TRUE(std::equal(frames[i].begin(), frames[i].end(), data));
    }
    pcap_pkthdr* h = nullptr;
    const u_char* data = nullptr;
    EXPECT_EQ(pcap_next_ex(p, &h, &data), PCAP_ERROR_BREAK);
    pcap_close(p);
    std::filesystem::remove(path);
}

// The file as records: sizes of the whole records after the global header,
// and whether anything follows the last whole record.
struct RecordScan {
    std::vector<std::uint32_t> captured;
    bool wholeAtTheEnd = true;
};

RecordScan ScanRecords(const std::vector<std::uint8_t>& bytes) {
    RecordScan scan;
    std::size_t at = kCaptureFileHeaderSize;
    while (at < bytes.size()) {
        if (bytes.size() - at < kCaptureFileRecordHeaderSize ||
            bytes.size() - at - kCaptureFileRecordHeaderSize < LoadLe32(&bytes[at + 8])) {
            scan.wholeAtTheEnd = false;
            break;
        }
        const std::uint32_t n = LoadLe32(&bytes[at + 8]);
        scan.captured.push_back(n);
        at += kCaptureFileRecordHeaderSize + n;
    }
    return scan;
}

TEST(CaptureFile, BatchesOfAnySizeReachTheFileInOrder) {
    testing::PrivateFolders folders;
    const auto path = folders.File("batch.cap");
    auto file = CaptureFile::Open(path.string(), 1514);
    ASSERT_TRUE(file);
    // Three records flushed together, then more than the buffer holds, then
    // a record longer than the buffer, waiting until the file closes.
    std::vector<std::uint32_t> sizes = {60, 1000, 61};
    const std::size_t fit = CaptureFile::kBufferBytes / 1016;
    sizes.insert(sizes.end(), fit + 1, 1000);
    sizes.push_back(static_cast<std::uint32_t>(CaptureFile::kBufferBytes + 100));
    // Longer than the writer process holds at once: it arrives in pieces.
    sizes.push_back(3u << 20);
    sizes.push_back(62);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto frame = test::OpaqueFrame(sizes[i]);
        CaptureRecordHeader h{static_cast<std::uint32_t>(i), 0, sizes[i], sizes[i], 20};
        ASSERT_TRUE(file->Append(h, frame, false));
        if (i == 2) {
            ASSERT_TRUE(file->Flush());
        }
    }
    file->Close();
    EXPECT_FALSE(file->Flush());
    const auto bytes = ReadAll(path);
    const RecordScan scan = ScanRecords(bytes);
    EXPECT_TRUE(scan.wholeAtTheEnd);
    EXPECT_EQ(scan.captured, sizes);
    std::size_t at = kCaptureFileHeaderSize;
    for (std::size_t i = 0; i < scan.captured.size(); ++i) {
        EXPECT_EQ(LoadLe32(&bytes[at]), i); // in the order appended
        at += kCaptureFileRecordHeaderSize + scan.captured[i];
    }
}

// A program killed at any moment leaves a file of whole records: the child
// appends batches of records of many sizes and flushes each, telling the
// parent after every flush; the parent kills it right after the n-th notice,
// while it is in the middle of the next batches. (Batches of this size take
// many pages; a kill within one write() call would cut it at a page.)
TEST(CaptureFile, AKilledWriterLeavesOnlyWholeRecords) {
    testing::PrivateFolders folders;
    // The file's writer process outlives the killed child: this process
    // becomes its parent, so it can wait for it to end.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
    for (int round = 1; round <= 12; ++round) {
        SCOPED_TRACE(round);
        const auto path = folders.File("killed-" + std::to_string(round) + ".cap");
        int notices[2];
        ASSERT_EQ(::pipe(notices), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setpgid(0, 0); // a group of its own, killed whole in even rounds
            ::close(notices[0]);
            auto file = CaptureFile::Open(path.string(), 65535);
            if (!file)
                ::_exit(1);
            std::vector<std::uint8_t> bytes(9000);
            for (std::uint32_t n = 0;; ++n) {
                for (std::uint32_t i = 0; i < 40; ++i) {
                    const std::uint32_t size = 1 + (n * 40 + i) * 7919 % 9000;
                    std::fill_n(bytes.begin(), size, static_cast<std::uint8_t>(size));
                    CaptureRecordHeader h{n, i, size, size, 20};
                    if (!file->Append(h, std::span(bytes.data(), size), false))
                        ::_exit(1);
                }
                if (!file->Flush() || ::write(notices[1], "f", 1) != 1)
                    ::_exit(1);
            }
        }
        ::close(notices[1]);
        char notice = 0;
        for (int i = 0; i < round; ++i)
            ASSERT_EQ(::read(notices[0], &notice, 1), 1);
        ::setpgid(child, child);
        // The program alone, or its whole process group (as a shell kills a job).
        ::kill(round % 2 == 0 ? -child : child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        ::close(notices[0]);
        while (::waitpid(-1, &status, 0) > 0) { // the writer, done with its last batch
        }

        const auto bytes = ReadAll(path);
        const RecordScan scan = ScanRecords(bytes);
        EXPECT_TRUE(scan.wholeAtTheEnd) << bytes.size() << " mod 4096 = " << bytes.size() % 4096;
        EXPECT_GE(scan.captured.size(), static_cast<std::size_t>(40 * round));
        // Every record is the one written: its bytes all hold its size's low byte.
        std::size_t at = kCaptureFileHeaderSize;
        for (std::uint32_t n : scan.captured) {
            const auto* data = &bytes[at + kCaptureFileRecordHeaderSize];
            EXPECT_TRUE(std::all_of(
                data, data + n, [n](std::uint8_t b) { return b == static_cast<std::uint8_t>(n); }));
            at += kCaptureFileRecordHeaderSize + n;
        }
    }
}

// A program killed while it hands over a batch longer than the writer
// process holds at once: the pieces already in the file are taken back off
// it, and the file ends with the last whole batch. The kill comes right after
// the file first changes once the long batch is on its way (inotify).
TEST(CaptureFile, AKillInTheMiddleOfALongBatchLeavesTheWholeBatchesBefore) {
    testing::PrivateFolders folders;
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
    const auto path = folders.File("long-batch.cap");
    int notices[2]; // both ways: the child's notice, the parent's go
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, notices), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(notices[0]);
        auto file = CaptureFile::Open(path.string(), 65535);
        if (!file)
            ::_exit(1);
        const auto small = test::OpaqueFrame(100);
        for (std::uint32_t i = 0; i < 5; ++i)
            if (!file->Append(CaptureRecordHeader{i, 0, 100, 100, 20}, small, false))
                ::_exit(1);
        if (!file->Flush() || ::write(notices[1], "f", 1) != 1)
            ::_exit(1);
        // Wait for the parent to watch the file, then send the long batch.
        char go = 0;
        if (::read(notices[1], &go, 1) != 0)
            ::_exit(1);
        const std::vector<std::uint8_t> big(64u << 20, 0x5a);
        const auto n = static_cast<std::uint32_t>(big.size());
        file->Append(CaptureRecordHeader{5, 0, n, n, 20}, big, true);
        ::_exit(0);
    }
    ::close(notices[1]);
    char notice = 0;
    ASSERT_EQ(::read(notices[0], &notice, 1), 1);
    alignas(inotify_event) char events[4096];
    // The five small records are in the file once the writer wrote them.
    const std::uint64_t smallEnd =
        kCaptureFileHeaderSize + 5 * (kCaptureFileRecordHeaderSize + 100);
    const int first = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_GE(::inotify_add_watch(first, path.c_str(), IN_MODIFY), 0);
    while (std::filesystem::file_size(path) < smallEnd)
        ASSERT_GT(::read(first, events, sizeof events), 0);
    ::close(first);
    // A fresh watch, so its first event is the long batch's first piece.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_MODIFY), 0);
    ASSERT_EQ(std::filesystem::file_size(path), smallEnd);
    ::close(notices[0]); // the child's read ends: it sends the long batch
    ASSERT_GT(::read(watch, events, sizeof events), 0);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(watch);
    while (::waitpid(-1, &status, 0) > 0) { // the writer
    }
    const RecordScan scan = ScanRecords(ReadAll(path));
    EXPECT_TRUE(scan.wholeAtTheEnd);
    // Only a very slow kill lets the whole long batch through.
    std::vector<std::uint32_t> before(5, 100);
    if (scan.captured.size() == 6)
        before.push_back(64u << 20);
    EXPECT_EQ(scan.captured, before);
}

// A write past the file size limit fails with its reason, and the file
// keeps its whole records: the writer process neither dies of SIGXFSZ nor
// leaves the failed batch's first part. With SIGCHLD ignored, so that its
// exit status is lost, Close still tells the failure. "-" into a file that
// already held bytes is cut back behind them, not from the file's start.
TEST(CaptureFile, AWriteBeyondTheFileSizeLimitFailsAndLeavesWholeRecords) {
    struct Case {
        const char* name;
        bool ignoreChildren; // SIGCHLD ignored
        std::string before;  // bytes in standard output's file before "-"
        bool flushEach;      // else batches of two records
    };
    const Case cases[] = {
        {"file", true, "", false},
        {"standard output after text", false, "abc", true},
    };
    constexpr rlim_t kLimit = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::PrivateFolders folders;
        const auto path = folders.File("limited.cap");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.ignoreChildren)
                ::signal(SIGCHLD, SIG_IGN);
            std::string target = path.string();
            if (!c.before.empty()) {
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd < 0 || ::write(fd, c.before.data(), c.before.size()) < 0 ||
                    ::dup2(fd, STDOUT_FILENO) < 0)
                    ::_exit(10);
                target = "-";
            }
            const rlimit limit{kLimit, kLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(11);
            auto file = CaptureFile::Open(target, 65535);
            if (!file)
                ::_exit(12);
            const auto frame = test::OpaqueFrame(3000);
            for (std::uint32_t i = 0; i < 20; ++i)
                if (!file->Append(CaptureRecordHeader{i, 0, 3000, 3000, 20}, frame,
                                  c.flushEach || i % 2 == 1))
                    break;
            errno = 0;
            const bool closed = file->Close();
            ::_exit(closed ? 13 : errno == EFBIG ? 0 : 14);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        auto bytes = ReadAll(path);
        EXPECT_LE(bytes.size(), kLimit);
        ASSERT_GE(bytes.size(), c.before.size());
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + c.before.size()), c.before);
        bytes.erase(bytes.begin(), bytes.begin() + c.before.size());
        const RecordScan scan = ScanRecords(bytes);
        EXPECT_TRUE(scan.wholeAtTheEnd) << bytes.size();
        // Every whole batch under the limit is there.
        EXPECT_EQ(scan.captured, std::vector<std::uint32_t>(6, 3000));
    }
}

} // namespace
} // namespace quillet
