// The capture library end to end: the device manager loads the real
// libquilldrv.so, which binds the test miniport's adapter.

#include "abi/capture_record.h"
#include "abi/control_codes.h"
#include "platform/devmgr/device_manager.h"
#include "platform/devmgr/power_events.h"
#include "platform/kernel/event.h"
#include "platform/kernel/window_messages.h"
#include "platform/ndis/ndis_start.h"
#include "platform/ndis/test_miniport.h"
#include "quillutl/adapter_names.h"
#include "quillutl/driver_activation.h"
#include "quillutl/quillutl.h"
#include "tests/kernel/temp_folders.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace quillet {
namespace {

using quillutl::AdapterHandle;
using quillutl::PacketReceiveRequest;

constexpr char kAdapter[] = "TEST1";
constexpr char16_t kEntry[] = u"Test adapter one|TEST1";

std::vector<std::uint8_t> Frame(std::uint8_t protocol, std::uint16_t dstPort, std::size_t size) {
    std::vector<std::uint8_t> f(size, 0xEE);
    const std::uint8_t head[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55,     0x00, 0x66, 0x77,
                                 0x88, 0x99, 0xaa, 0x08, 0x00, 0x45,     0x00, 0x00, 0x00,
                                 0x00, 0x01, 0x00, 0x00, 64,   protocol, 0x00, 0x00, 192,
                                 168,  0,    1,    10,   0,    0,        5,    0x04, 0x00};
    std::copy(std::begin(head), std::end(head), f.begin());
    StoreBe16(f.data() + 16, static_cast<std::uint16_t>(size - 14));
    StoreBe16(f.data() + 36, dstPort);
    return f;
}

struct Record {
    CaptureRecordHeader header;
    std::vector<std::uint8_t> bytes;
};

std::vector<Record> Walk(const std::uint8_t* buffer, std::uint32_t count) {
    std::vector<Record> records;
    std::uint64_t offset = 0;
    while (offset + kCaptureRecordHeaderSize <= count) {
        Record r{LoadCaptureRecordHeader(buffer + offset), {}};
        const std::uint64_t end = offset + r.header.headerLength + r.header.capturedLength;
        if (end > count)
            break;
        r.bytes.assign(buffer + offset + r.header.headerLength, buffer + end);
        records.push_back(std::move(r));
        offset += CaptureRecordStride(r.header.capturedLength);
    }
    return records;
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QUILLET_NDIS_LIVE", "0", 1);
        ASSERT_TRUE(AddTestAdapter(kAdapter, "Test adapter one"));
        // The driver starts only while the application's event exists.
        appEvent_ = Event::Create(false, false, driver::kApplicationEventName);
        RegisterDriver();
        library_ = quillutl::MakeLibrary();
        ASSERT_TRUE(library_->PacketLoadDriver()) << library_->PacketGetLastError();
    }
    void TearDown() override {
        library_.reset(); // closes what is still open
        for (std::uint32_t handle : devmgr::ActiveDevices())
            (void)devmgr::DeactivateDevice(handle);
        NdisStop();
    }

    AdapterHandle OpenConfigured(std::uint32_t timeoutMs = 1000) {
        AdapterHandle adapter = library_->PacketOpenAdapter(kEntry);
        EXPECT_NE(adapter, nullptr) << library_->PacketGetLastError();
        if (adapter == nullptr)
            return nullptr;
        library_->PacketSetMaxLookahead(adapter);
        EXPECT_TRUE(library_->PacketSetHwFilter(adapter, quillutl::kHwFilterPromiscuous));
        library_->PacketSetReadTimeout(adapter, timeoutMs);
        library_->PacketSetBuff(adapter, quillutl::kCaptureDriverBufferBytes);
        library_->PacketSetNumWrites(adapter, 1);
        return adapter;
    }

    std::vector<Record> Receive(AdapterHandle adapter, bool* ok = nullptr) {
        PacketReceiveRequest request{buffer_.data(), static_cast<std::uint32_t>(buffer_.size()), 0,
                                     0};
        const bool received = library_->PacketReceivePacket(adapter, &request, true);
        if (ok != nullptr)
            *ok = received;
        EXPECT_TRUE(received);
        return Walk(buffer_.data(), request.bytesReceived);
    }

    bool SetFilter(AdapterHandle adapter, const char* text, std::uint32_t snapshot,
                   std::uint32_t mode, std::uint32_t* errorWord = nullptr,
                   std::string* message = nullptr) {
        char text256[quillutl::kFilterMessageBytes] = {};
        std::uint32_t word = quillutl::kFilterErrorPreset;
        const bool ok =
            library_->PacketSetBpfText(adapter, kEntry, text, snapshot, mode, text256, &word);
        if (errorWord != nullptr)
            *errorWord = word;
        if (message != nullptr)
            *message = text256;
        return ok;
    }

    quillet::testing::TempFolders folders_;
    EventHandle appEvent_;
    std::unique_ptr<quillutl::CaptureLibrary> library_;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(quillutl::kReceiveBufferBytes);
};

TEST_F(EndToEndTest, AdapterListNamesTheTestAdapterAndCheckLoadStateFindsIt) {
    char16_t names[quillutl::kAdapterNamesCharacters] = {};
    std::uint32_t size = quillutl::kAdapterNamesCharacters;
    ASSERT_TRUE(library_->PacketGetAdapterNames(names, &size));
    const auto entries = quillutl::AdapterListEntries({names, size});
    EXPECT_NE(std::find(entries.begin(), entries.end(), kEntry), entries.end());
    EXPECT_TRUE(library_->PacketCheckLoadState(u"TEST1"));
    EXPECT_TRUE(library_->PacketCheckLoadState(kEntry));
    EXPECT_FALSE(library_->PacketCheckLoadState(u"test1")); // names compare exactly
    EXPECT_FALSE(library_->PacketCheckLoadState(u"NOPE"));
}

TEST_F(EndToEndTest, FramesPassTheInstalledFilterAndArriveCutToTheSnapshotLength) {
    AdapterHandle adapter = OpenConfigured();
    ASSERT_NE(adapter, nullptr);
    ASSERT_TRUE(SetFilter(adapter, "udp port 53", 64, quillutl::kBpfModeInstall));
    const auto dns = Frame(17, 53, 100);
    const auto web = Frame(6, 80, 200);
    ASSERT_TRUE(IndicateTestFrame(kAdapter, dns));
    ASSERT_TRUE(IndicateTestFrame(kAdapter, web));
    ASSERT_TRUE(IndicateTestFrame(kAdapter, dns));
    const auto records = Receive(adapter);
    ASSERT_EQ(records.size(), 2u);
    for (const auto& r : records) {
        EXPECT_EQ(r.header.capturedLength, 64u);
        EXPECT_EQ(r.header.wireLength, 100u);
        EXPECT_EQ(r.header.headerLength, kCaptureRecordHeaderSize);
        EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), dns.begin()));
    }
    // The library asked for the largest lookahead and promiscuous mode.
    const auto activity = TestAdapterActivityOf(kAdapter).value();
    EXPECT_TRUE(activity.promiscuous);
    EXPECT_EQ(activity.packetFilter, quillutl::kHwFilterPromiscuous);
    bool lookaheadSet = false;
    for (const auto& request : activity.requests)
        lookaheadSet = lookaheadSet || (request.type == NdisRequestType::SetInformation &&
                                        request.oid == quillutl::kOidCurrentLookahead);
    EXPECT_TRUE(lookaheadSet);
    library_->PacketCloseAdapter(adapter);
    EXPECT_EQ(TestAdapterActivityOf(kAdapter)->bindings, 0u);
}

TEST_F(EndToEndTest, WithoutFilterFramesArriveWhole) {
    AdapterHandle adapter = OpenConfigured();
    const auto frame = Frame(6, 80, 300);
    ASSERT_TRUE(IndicateTestFrame(kAdapter, frame));
    const auto records = Receive(adapter);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bytes, frame);
}

TEST_F(EndToEndTest, StatsCountTheFramesTheDriversBufferRefused) {
    AdapterHandle adapter = OpenConfigured();
    quillutl::PacketStats stats{99, 99};
    ASSERT_TRUE(library_->PacketGetStats(adapter, &stats)) << library_->PacketGetLastError();
    EXPECT_EQ(stats.driverDropped, 0u);
    EXPECT_EQ(stats.kernelDropped, 0u) << "a test adapter cannot tell: nothing";

    library_->PacketSetBuff(adapter, 1024); // three records of 300-byte frames
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(IndicateTestFrame(kAdapter, Frame(6, 80, 300)));
    ASSERT_TRUE(library_->PacketGetStats(adapter, &stats));
    EXPECT_EQ(stats.driverDropped, 2u);
    EXPECT_EQ(Receive(adapter).size(), 3u);
    EXPECT_EQ(library_->PacketGetMaxFrameLength(adapter), 1514u);

    library_->PacketCloseAdapter(adapter);
    stats = {7, 7};
    EXPECT_FALSE(library_->PacketGetStats(adapter, &stats));
    EXPECT_EQ(stats.driverDropped, 7u) << "untouched after a failure";
    EXPECT_EQ(library_->PacketGetMaxFrameLength(adapter), 0u);
}

TEST_F(EndToEndTest, TimedOutReadSucceedsWithNothing) {
    AdapterHandle adapter = OpenConfigured(30);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Receive(adapter).empty());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
}

TEST_F(EndToEndTest, TestModeCompilesWithoutInstalling) {
    AdapterHandle adapter = OpenConfigured();
    EXPECT_TRUE(SetFilter(adapter, "udp port 53", 0, quillutl::kBpfModeTestOnly));
    const auto web = Frame(6, 80, 120);
    ASSERT_TRUE(IndicateTestFrame(kAdapter, web));
    ASSERT_EQ(Receive(adapter).size(), 1u); // nothing was installed
}

TEST_F(EndToEndTest, RefusedFilterTextsReportErrorWordAndMessage) {
    AdapterHandle adapter = OpenConfigured();
    // A syntax error, and texts that compile to operations the driver's
    // filter machine does not have (XOR, MOD): installed, they would reject
    // every frame.
    for (const char* text : {"tcp port", "ip[0] ^ 0x45 = 0", "ip[0] % 3 = 0"}) {
        for (std::uint32_t mode : {quillutl::kBpfModeTestOnly, quillutl::kBpfModeInstall}) {
            SCOPED_TRACE(text);
            std::uint32_t word = 0;
            std::string message;
            EXPECT_FALSE(SetFilter(adapter, text, 1536, mode, &word, &message));
            EXPECT_EQ(word, quillutl::kFilterErrorMessage);
            EXPECT_FALSE(message.empty());
            EXPECT_LT(message.size(), quillutl::kFilterMessageBytes);
        }
    }
    // Nothing was installed: an IPv4 frame (first byte 0x45) arrives whole.
    const auto web = Frame(6, 80, 120);
    ASSERT_EQ(web[14], 0x45);
    ASSERT_TRUE(IndicateTestFrame(kAdapter, web));
    const auto records = Receive(adapter);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bytes, web);
}

TEST_F(EndToEndTest, OnlyOneAdapterOpensAtATimeAndItOpensAgainAfterClosing) {
    AdapterHandle first = OpenConfigured();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(library_->PacketOpenAdapter(kEntry), nullptr);
    library_->PacketCloseAdapter(first);
    AdapterHandle again = library_->PacketOpenAdapter(u"TEST1");
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(library_->PacketOpenAdapter(u"NOPE"), nullptr);
}

TEST_F(EndToEndTest, SecondLoadReports2404AndAttachFindsTheDevice) {
    auto other = quillutl::MakeLibrary();
    EXPECT_FALSE(other->PacketLoadDriver());
    EXPECT_EQ(other->PacketGetLastError(), quillutl::kPacketErrorDriverActive);
    bool loaded = false;
    EXPECT_TRUE(ActivateDriver(*other, loaded));
    EXPECT_TRUE(loaded); // attached through "Drivers\Active"
    EXPECT_FALSE(other->PacketAttachDriver(12345));
}

// The driver's control codes through a device file of its own.
TEST_F(EndToEndTest, ControlCodesWithoutBindingAndWithARefusedOpen) {
    auto file = devmgr::CreateDeviceFile(u"QLT0:").Value();
    EXPECT_EQ(file->OpenContext(), driver::kOpenContext);
    std::uint8_t out[64] = {};
    std::uint32_t count = 77;
    struct Case {
        std::uint32_t code;
        std::uint32_t outLength;
        bool result;
        std::uint32_t count;
    };
    const Case noBinding[] = {
        {driver::CTL_SET_MIN_TO_COPY, 0, false, 77},
        {driver::CTL_NOP, 0, false, 77},
        {driver::CTL_READ_RECORDS, 64, false, 77},
        // Unknown codes need a binding too before they count 0.
        {7418, 0, false, 77},
        {9031, 0, false, 77},
    };
    for (const auto& c : noBinding) {
        count = 77;
        const std::uint8_t word[4] = {1, 0, 0, 0};
        EXPECT_EQ(file->DeviceIoControl(c.code, word, 4, out, c.outLength, &count), c.result)
            << c.code;
        EXPECT_EQ(count, c.count) << c.code;
    }
    AdapterHandle adapter = OpenConfigured();
    ASSERT_NE(adapter, nullptr);
    auto refused = devmgr::CreateDeviceFile(u"QLT0:").Value();
    EXPECT_EQ(refused->OpenContext(), driver::kRefusedOpenContext);
    count = 5;
    EXPECT_FALSE(refused->DeviceIoControl(driver::CTL_NOP, nullptr, 0, nullptr, 0, &count));
    EXPECT_EQ(count, 0u);
}

TEST_F(EndToEndTest, EventNameSizeBufferSizeZeroAndInvalidProgramThroughTheBinding) {
    // The binding's own codes, through a device file of our own.
    auto own = devmgr::CreateDeviceFile(u"QLT0:").Value();
    const auto name = std::u16string(u"TEST1") + u'\0';
    std::uint32_t count = 0;
    ASSERT_TRUE(own->DeviceIoControl(driver::CTL_OPEN_ADAPTER, name.data(),
                                     static_cast<std::uint32_t>(name.size() * 2), nullptr, 0,
                                     &count));
    std::uint8_t out[32] = {};
    count = 9;
    EXPECT_FALSE(own->DeviceIoControl(driver::CTL_GET_EVENT_NAME, nullptr, 0, out, 31, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(own->DeviceIoControl(driver::CTL_GET_EVENT_NAME, nullptr, 0, out, 32, &count));
    EXPECT_EQ(count, driver::kEventNameCharacters);
    EXPECT_EQ(LoadLe16(out), u'Q');
    EXPECT_TRUE(Event::Exists(driver::kReadEventName));

    std::uint8_t zero[4] = {};
    count = 9;
    EXPECT_TRUE(own->DeviceIoControl(driver::CTL_SET_BUFFER_SIZE, zero, 4, nullptr, 0, &count));
    EXPECT_EQ(count, 0u);
    std::uint8_t filter[4];
    StoreLe32(filter, quillutl::kHwFilterPromiscuous);
    std::uint8_t oid[15] = {};
    StoreLe32(oid, quillutl::kOidCurrentPacketFilter);
    StoreLe32(oid + 4, 4);
    std::copy(filter, filter + 4, oid + 8);
    ASSERT_TRUE(own->DeviceIoControl(driver::CTL_SET_OID, oid, 15, oid, 15, &count));
    ASSERT_TRUE(IndicateTestFrame(kAdapter, Frame(17, 53, 90)));
    std::uint8_t timeout[4];
    StoreLe32(timeout, driver::kReadNeverWaits);
    ASSERT_TRUE(own->DeviceIoControl(driver::CTL_SET_READ_TIMEOUT, timeout, 4, nullptr, 0, &count));
    count = 9;
    EXPECT_TRUE(
        own->DeviceIoControl(driver::CTL_READ_RECORDS, nullptr, 0, buffer_.data(), 4096, &count));
    EXPECT_EQ(count, 0u);
    for (std::uint32_t unknown : {7418u, 9031u, 9035u}) {
        count = 9;
        EXPECT_FALSE(own->DeviceIoControl(unknown, nullptr, 0, out, 32, &count)) << unknown;
        EXPECT_EQ(count, 0u) << unknown;
    }
    // An invalid program (a jump out of it) is refused; frames then pass whole.
    std::uint8_t size[4];
    StoreLe32(size, 4096);
    ASSERT_TRUE(own->DeviceIoControl(driver::CTL_SET_BUFFER_SIZE, size, 4, nullptr, 0, &count));
    const std::uint8_t accept64[8] = {0x06, 0x00, 0, 0, 64, 0, 0, 0}; // ret #64
    ASSERT_TRUE(own->DeviceIoControl(driver::CTL_SET_FILTER, accept64, 8, nullptr, 0, &count));
    const std::uint8_t bad[8] = {0x05, 0x00, 0, 0, 9, 0, 0, 0}; // ja +9
    EXPECT_FALSE(own->DeviceIoControl(driver::CTL_SET_FILTER, bad, 8, nullptr, 0, &count));
    const auto frame = Frame(6, 80, 150);
    ASSERT_TRUE(IndicateTestFrame(kAdapter, frame));
    ASSERT_TRUE(
        own->DeviceIoControl(driver::CTL_READ_RECORDS, nullptr, 0, buffer_.data(), 4096, &count));
    const auto records = Walk(buffer_.data(), count);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bytes, frame); // whole, not cut to 64
    EXPECT_TRUE(own->DeviceIoControl(driver::CTL_CLOSE_ADAPTER, nullptr, 0, nullptr, 0, &count));
}

TEST_F(EndToEndTest, EachSuspendAndResumePostsOneNoticeAndReadsPauseUntilReopened) {
    std::atomic<int> wakes{0};
    MessageWindow window([&] { ++wakes; });
    AdapterHandle adapter = OpenConfigured(50);
    const WindowHandle handle = window.Handle();
    ASSERT_TRUE(library_->PacketEnablePowerUp(adapter, &handle));
    devmgr::NotifyResume(); // no suspend before it: no notice
    devmgr::NotifySuspend();
    devmgr::NotifyResume();
    // The driver's notification thread looks once a second; the limit is for a
    // notice that never comes, on however busy a machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (wakes.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto messages = window.TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], (WindowMessage{quillutl::kPowerUpNoticeMessage, 0, 0}));
    // Reads pause for 500 ms and give nothing until the adapter opens again.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Receive(adapter).empty());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
    library_->PacketCloseAdapter(adapter);
    adapter = OpenConfigured(50);
    ASSERT_TRUE(library_->PacketEnablePowerUp(adapter, &handle));
    ASSERT_TRUE(IndicateTestFrame(kAdapter, Frame(17, 53, 80)));
    EXPECT_EQ(Receive(adapter).size(), 1u);
    // A second suspend and resume: a second notice.
    devmgr::NotifySuspend();
    devmgr::NotifyResume();
    const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (wakes.load() < 2 && std::chrono::steady_clock::now() < again)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(window.TakeMessages().size(), 1u);
    EXPECT_EQ(wakes.load(), 2);
}

} // namespace
} // namespace quillet
