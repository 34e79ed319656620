#pragma once

// The driver suites' set-up: private user folders, the NDIS layer with only
// test adapters, the application's event, and calls through the exported
// entry points.

#include "abi/control_codes.h"
#include "driver/entry_points.h"
#include "base/bytes.h"
#include "platform/kernel/event.h"
#include "platform/ndis/ndis_start.h"
#include "platform/ndis/test_miniport.h"
#include "tests/support/private_folders.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillet::driver::testing {

using PrivateFolders = ::quillet::testing::PrivateFolders;

inline std::vector<std::uint8_t> Word(std::uint32_t value) {
    std::vector<std::uint8_t> bytes(4);
    StoreLe32(bytes.data(), value);
    return bytes;
}

// A UTF-16 little-endian text with its terminator, as CTL_OPEN_ADAPTER takes it.
inline std::vector<std::uint8_t> WideName(std::u16string_view name) {
    std::vector<std::uint8_t> bytes(2 * (name.size() + 1));
    for (std::size_t i = 0; i < name.size(); ++i)
        StoreLe16(bytes.data() + 2 * i, name[i]);
    return bytes;
}

struct IoResult {
    std::uint32_t result = 0;
    std::uint32_t count = 0;
};

// Count preset by Io(), so that "count unchanged" is visible.
inline constexpr std::uint32_t kCountSentinel = 0xC0FFEE;

inline IoResult Io(std::uint32_t context, std::uint32_t code, std::span<const std::uint8_t> in = {},
                   std::span<std::uint8_t> out = {}) {
    IoResult r;
    r.count = kCountSentinel;
    r.result = QLT_IOControl(
        context, code, in.empty() ? nullptr : in.data(), static_cast<std::uint32_t>(in.size()),
        out.empty() ? nullptr : out.data(), static_cast<std::uint32_t>(out.size()), &r.count);
    return r;
}

// The NDIS layer with two test adapters, the application's event, and the
// driver initialised. Tears everything down again.
class DriverFixture : public ::testing::Test {
protected:
    static constexpr char kAdapter[] = "QTEST0";
    static constexpr char16_t kAdapterWide[] = u"QTEST0";

    void SetUp() override {
        NdisStartOptions options;
        options.liveAdapters = false;
        options.sampleAdapter = false;
        options.environmentReplays = false;
        ASSERT_TRUE(NdisStart(options));
        ASSERT_TRUE(AddTestAdapter(kAdapter, "Quillet test adapter zero"));
        ASSERT_TRUE(AddTestAdapter("QTEST1", "Short"));
        applicationEvent_ = Event::Create(false, false, kApplicationEventName);
        ASSERT_TRUE(applicationEvent_);
        device_ = QLT_Init(u"Drivers\\Active\\01");
        ASSERT_EQ(device_, kDeviceContext);
        open_ = QLT_Open(device_, 0, 0);
        ASSERT_EQ(open_, kOpenContext);
    }

    void TearDown() override {
        if (device_ != 0) {
            EXPECT_EQ(QLT_Deinit(device_), 1u);
        }
        applicationEvent_.reset();
        NdisStop();
    }

    // Opens the test adapter and gives it a ring and the packet filter that
    // lets the test miniport indicate to it.
    void OpenAdapter(std::uint32_t bufferSize = 65536) {
        ASSERT_EQ(Io(open_, CTL_OPEN_ADAPTER, WideName(kAdapterWide)).result, 1u);
        ASSERT_EQ(Io(open_, CTL_SET_BUFFER_SIZE, Word(bufferSize)).result, 1u);
        ASSERT_EQ(Io(open_, CTL_SET_READ_TIMEOUT, Word(kReadNeverWaits)).result, 1u);
        std::vector<std::uint8_t> record(12);
        StoreLe32(record.data(), OID_GEN_CURRENT_PACKET_FILTER);
        StoreLe32(record.data() + 4, 4);
        StoreLe32(record.data() + 8, NDIS_PACKET_TYPE_PROMISCUOUS);
        record.resize(4 + 11); // Length + 11 bytes, as the driver asks
        ASSERT_EQ(Io(open_, CTL_SET_OID, record, record).result, 1u);
    }

    // Indicates `frame` with its first 14 bytes as the header and the rest as
    // a lookahead in separate memory.
    std::optional<NdisStatus> Indicate(std::span<const std::uint8_t> frame,
                                       std::uint32_t extraPacketBytes = 0) {
        const std::vector<std::uint8_t> header(frame.begin(), frame.begin() + 14);
        const std::vector<std::uint8_t> lookahead(frame.begin() + 14, frame.end());
        return IndicateTestReceive(kAdapter, header.data(), 14, lookahead.data(),
                                   static_cast<std::uint32_t>(lookahead.size()),
                                   static_cast<std::uint32_t>(lookahead.size()) + extraPacketBytes);
    }

    std::vector<std::uint8_t> ReadBytes(std::uint32_t length = 65536) {
        std::vector<std::uint8_t> out(length);
        const IoResult r = Io(open_, CTL_READ_RECORDS, {}, out);
        EXPECT_EQ(r.result, 1u);
        out.resize(r.result == 1 ? r.count : 0);
        return out;
    }

    PrivateFolders folders_;
    EventHandle applicationEvent_;
    std::uint32_t device_ = 0;
    std::uint32_t open_ = 0;
};

} // namespace quillet::driver::testing
