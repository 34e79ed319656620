// The capture session end to end: the real capture library and driver
// (libquilldrv.so through the device manager) on the test miniport.

#include "abi/control_codes.h"
#include "platform/devmgr/device_manager.h"
#include "platform/kernel/event.h"
#include "platform/ndis/ndis_start.h"
#include "platform/ndis/test_miniport.h"
#include "quillutl/driver_activation.h"
#include "quillutl/quillutl.h"
#include "tests/capture/frames.h"
#include "tests/capture/test_links.h"
#include "tests/kernel/temp_folders.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace quillet::test {
namespace {

constexpr char kAdapter[] = "TEST1";

class CaptureEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QUILLET_NDIS_LIVE", "0", 1);
        ASSERT_TRUE(AddTestAdapter(kAdapter, "Test adapter one"));
        appEvent_ = Event::Create(false, false, driver::kApplicationEventName);
        library_ = std::shared_ptr<quillutl::CaptureLibrary>(quillutl::MakeLibrary());
        RegisterDriver();
        ASSERT_TRUE(ActivateDriver(*library_, loaded_)) << library_->PacketGetLastError();
        TrafficCounters().Reset();
    }
    void TearDown() override {
        session_.reset();
        ReleaseDriver(*library_, loaded_);
        library_.reset();
        for (std::uint32_t handle : devmgr::ActiveDevices())
            (void)devmgr::DeactivateDevice(handle);
        NdisStop();
    }

    CaptureSession& Make(bool filterEnabled, std::u16string filter = {}) {
        session_ = std::make_unique<CaptureSession>(loaded_, library_,
                                                    std::make_shared<MemoryFilterStorage>());
        CaptureOptions o;
        o.defaultAdapter = true;
        o.adapterName = u"Test adapter one|TEST1";
        o.adapterDescription = u"Test adapter one";
        o.promiscuous = true;
        o.soundsEnabled = false;
        o.filterEnabled = filterEnabled;
        session_->Configure(o, links_.Links());
        if (!filter.empty())
            session_->StoreFilter(filter);
        return *session_;
    }

    quillet::testing::TempFolders folders_;
    EventHandle appEvent_;
    std::shared_ptr<quillutl::CaptureLibrary> library_;
    bool loaded_ = false;
    TestLinks links_;
    std::unique_ptr<CaptureSession> session_;
};

TEST_F(CaptureEndToEnd, FramesBecomeRowsAndTheStopEndsTheThread) {
    CaptureSession& s = Make(false);
    ASSERT_TRUE(s.StartCapture()) << (links_.messages->Messages().empty()
                                          ? std::string()
                                          : std::string("message shown"));
    const auto udp = UdpFrame(1032, 80, 60);
    const auto other = OpaqueFrame(64);
    ASSERT_TRUE(IndicateTestFrame(kAdapter, udp));
    ASSERT_TRUE(IndicateTestFrame(kAdapter, other));
    ASSERT_TRUE(IndicateTestFrame(kAdapter, udp));
    ASSERT_TRUE(WaitFor([&] { return s.PacketNumber() == 3; }));
    s.StopCapture();
    EXPECT_TRUE(s.CaptureThreadEnded()); // within one read timeout, not given up on
    EXPECT_FALSE(s.AdapterOpen());
    const auto rows = links_.packetList->Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], u"0");
    EXPECT_EQ(rows[0][1], u"UDP: 192.168.0.5(1032) > 10.0.0.1(80)");
    EXPECT_EQ(rows[0][2], u"0:a:95:9d:68:16 > ff:ff:ff:ff:ff:ff");
    EXPECT_EQ(rows[1][1], rows[1][2]);
    const PacketCounts counts = s.TrafficCounts();
    EXPECT_EQ(counts[TrafficCounter::AllPackets], 3u);
    EXPECT_EQ(counts[TrafficCounter::UDP], 2u);
    EXPECT_EQ(counts[TrafficCounter::TotalBytes], 80u + 84u + 80u);
    ASSERT_TRUE(s.Store().FindPacket(1));
    EXPECT_EQ(s.Store().FindPacket(1)->CapturedLength(), 64u);
    EXPECT_TRUE(links_.messages->Messages().empty());
}

TEST_F(CaptureEndToEnd, TheInstalledFilterDropsAndCuts) {
    CaptureSession& s = Make(true, u"udp");
    s.SetSnapshotLength(50);
    ASSERT_TRUE(s.TestFilter(u"udp"));
    EXPECT_FALSE(s.TestFilter(u"udp port"));
    EXPECT_FALSE(links_.messages->Messages().empty()); // the library's complaint
    ASSERT_TRUE(s.StartCapture());
    ASSERT_TRUE(IndicateTestFrame(kAdapter, OpaqueFrame(64)));
    ASSERT_TRUE(IndicateTestFrame(kAdapter, UdpFrame(53, 53, 200)));
    ASSERT_TRUE(WaitFor([&] { return s.PacketNumber() == 1; }));
    s.StopCapture();
    ASSERT_EQ(s.Store().PacketCount(), 1u);
    const PacketEntry entry = *s.Store().PacketAt(0);
    EXPECT_EQ(entry.CapturedLength(), 50u); // cut to the snapshot length
    EXPECT_EQ(entry.Header().wireLength, 200u);
    EXPECT_EQ(links_.packetList->Text(0, 1), u"UDP: 192.168.0.5(53) > 10.0.0.1(53)");
}

TEST_F(CaptureEndToEnd, AFilterTheDriverCannotRunIsRefusedNotInstalled) {
    // XOR compiles, but the driver's filter machine has no such operation:
    // installed, the filter would reject every frame while the capture ran.
    CaptureSession& s = Make(true, u"ip[0] ^ 0x45 = 0");
    EXPECT_FALSE(s.TestFilter(u"ip[0] ^ 0x45 = 0"));
    ASSERT_EQ(links_.messages->Messages().size(), 1u);
    EXPECT_NE(links_.messages->Messages()[0].find(u"not supported"), std::u16string::npos);
    EXPECT_FALSE(s.StartCapture());
    EXPECT_EQ(links_.messages->Messages().size(), 2u);
    EXPECT_FALSE(s.AdapterOpen());
}

} // namespace
} // namespace quillet::test
