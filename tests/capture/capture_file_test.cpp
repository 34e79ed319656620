#include "app/capture/capture_file.h"
#include "tests/capture/frames.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <pcap/pcap.h>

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

TEST(CaptureFile, ARecordIsSixteenBytesPlusTheCapturedBytes) {
    const auto path = TempPath("sixty.cap");
    auto file = CaptureFile::Open(path.string(), 1514);
    ASSERT_TRUE(file);
    const auto frame = test::OpaqueFrame(60);
    CaptureRecordHeader h{1700000000, 123456, 60, 64, 20};
    ASSERT_TRUE(file->Append(h, frame));
    EXPECT_EQ(std::filesystem::file_size(path), 24u + 76u); // flushed at once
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

} // namespace
} // namespace quillet
