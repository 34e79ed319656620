#pragma once

#include "app/capture/capture_session.h"
#include "app/decode/packet_statistics.h"
#include "tests/capture/frames.h"
#include "tests/capture/test_links.h"
#include "tests/support/fake_capture_library.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace quillet::test {

using namespace std::string_literals;
using quillet::testing::FakeCaptureLibrary;

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        library = std::make_shared<FakeCaptureLibrary>();
        library->names = u"Desc A|A\0Desc B|B\0\0"s;
        filters = std::make_shared<MemoryFilterStorage>();
        TrafficCounters().Reset();
        folder = std::filesystem::temp_directory_path() /
                 ("quillet-session-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        session.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    CaptureSession& Make(CaptureOptions options = {}, bool driverReady = true) {
        options.soundsEnabled = options.soundsEnabled && soundsOn;
        session = std::make_unique<CaptureSession>(driverReady, library, filters);
        session->Configure(options, links.Links());
        return *session;
    }

    // Options naming adapter A, the way a configured default adapter does.
    static CaptureOptions WithAdapter() {
        CaptureOptions o;
        o.defaultAdapter = true;
        o.adapterName = u"A";
        o.adapterDescription = u"Desc A";
        return o;
    }

    std::vector<std::u16string> Messages() const { return links.messages->Messages(); }

    // Queues `count` UDP records whose time stamp seconds count from `first`.
    void QueuePackets(std::uint32_t first, std::uint32_t count, std::size_t frameSize = 60) {
        std::vector<std::vector<std::uint8_t>> records;
        std::size_t bytes = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            records.push_back(Record(
                UdpFrame(static_cast<std::uint16_t>(1000 + first + i), 53, frameSize), first + i));
            bytes += records.back().size();
            if (bytes > 60000) {
                library->QueueBatch(Batch(records));
                records.clear();
                bytes = 0;
            }
        }
        if (!records.empty())
            library->QueueBatch(Batch(records));
    }

    bool WaitForPackets(std::uint32_t n) {
        return WaitFor([&] { return session->PacketNumber() >= n; });
    }

    bool soundsOn = true;
    std::shared_ptr<FakeCaptureLibrary> library;
    std::shared_ptr<MemoryFilterStorage> filters;
    TestLinks links;
    std::unique_ptr<CaptureSession> session;
    std::filesystem::path folder;
};

} // namespace quillet::test
