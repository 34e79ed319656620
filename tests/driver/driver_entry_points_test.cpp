#include "driver/driver.h"
#include "driver/filter/filter_program.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/window_messages.h"
#include "platform/ndis/ndis.h"
#include "platform/registry/registry.h"
#include "tests/driver/driver_test_support.h"
#include "tests/driver/ring_test_support.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace quillet::driver {
namespace {

using namespace bpf;
using namespace testing;
using testing::SequencedFrame;

// --- Initialisation -------------------------------------------------------

class DriverInit : public ::testing::Test {
protected:
    void SetUp() override {
        NdisStartOptions options;
        options.liveAdapters = false;
        options.sampleAdapter = false;
        options.environmentReplays = false;
        ASSERT_TRUE(NdisStart(options));
    }
    void TearDown() override { NdisStop(); }

    // True when the protocol name "QLT" is free, i.e. the driver left no
    // registration behind.
    static bool ProtocolNameFree() {
        static char16_t name[] = u"QLT";
        NdisProtocolCharacteristics c;
        c.name.buffer = name;
        c.name.length = 6;
        c.name.maximumLength = 8;
        c.receiveHandler = [](NdisHandle, NdisHandle, const void*, std::uint32_t, const void*,
                              std::uint32_t, std::uint32_t) { return NDIS_STATUS_NOT_ACCEPTED; };
        NdisStatus status = NDIS_STATUS_FAILURE;
        NdisHandle handle = nullptr;
        NdisRegisterProtocol(&status, &handle, &c, sizeof(c));
        if (status != NDIS_STATUS_SUCCESS)
            return false;
        NdisDeregisterProtocol(&status, handle);
        return true;
    }

    PrivateFolders folders_;
};

TEST_F(DriverInit, RefusesWithoutTheApplicationsEvent) {
    ASSERT_TRUE(AddTestAdapter("QTEST0", "Quillet test adapter zero"));
    EXPECT_EQ(QLT_Init(u"Drivers\\Active\\01"), 0u);
    EXPECT_TRUE(ProtocolNameFree());
    // The check must not leave the event behind either.
    EXPECT_FALSE(Event::Exists(kApplicationEventName));
}

TEST_F(DriverInit, RefusesWhenCommHoldsNoRoutableAdapter) {
    EventHandle application = Event::Create(false, false, kApplicationEventName);
    ASSERT_TRUE(registry::CreateKey(u"Comm\\NoLinkage").Ok());
    Result<registry::RegistryKey> onlyLinkage = registry::CreateKey(u"Comm\\NoRoute\\Linkage");
    ASSERT_TRUE(onlyLinkage.Ok());
    ASSERT_TRUE(onlyLinkage->SetValue(u"Other", registry::ValueType::Sz, registry::SzBytes(u"x")));

    SetLastError(0);
    EXPECT_EQ(QLT_Init(u"Drivers\\Active\\01"), 0u);
    EXPECT_EQ(GetLastError(), kErrorBadNetName);
    EXPECT_TRUE(ProtocolNameFree());
    ASSERT_TRUE(registry::DeleteKey(u"Comm").Ok());
}

TEST_F(DriverInit, RefusesWithoutCommAndStartsOnceItHasAnAdapter) {
    EventHandle application = Event::Create(false, false, kApplicationEventName);
    (void)registry::DeleteKey(u"Comm");
    EXPECT_EQ(QLT_Init(u"Drivers\\Active\\01"), 0u);
    EXPECT_TRUE(ProtocolNameFree());

    ASSERT_TRUE(AddTestAdapter("QTEST0", "Quillet test adapter zero"));
    const std::uint32_t device = QLT_Init(u"Drivers\\Active\\01");
    EXPECT_EQ(device, kDeviceContext);
    EXPECT_FALSE(ProtocolNameFree());
    EXPECT_EQ(QLT_Deinit(device), 1u);
    EXPECT_TRUE(ProtocolNameFree());
}

// --- Opens and contexts ---------------------------------------------------

using DriverEntryPoints = DriverFixture;

TEST_F(DriverEntryPoints, StreamEntryPointsCarryNothing) {
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(QLT_Read(open_, buffer, sizeof buffer), 0u);
    EXPECT_EQ(QLT_Write(open_, buffer, sizeof buffer), 0u);
    EXPECT_EQ(QLT_Close(kOpenContext), 1u);
    EXPECT_EQ(QLT_Close(kRefusedOpenContext), 0u);
    EXPECT_EQ(QLT_Open(0x1234, 0, 0), kRefusedOpenContext);
}

TEST_F(DriverEntryPoints, OpensSucceedUntilABindingExistsThenTheRefusedContextFailsEverything) {
    EXPECT_EQ(QLT_Open(device_, 0, 0), kOpenContext);
    ASSERT_EQ(Io(open_, CTL_OPEN_ADAPTER, WideName(kAdapterWide)).result, 1u);
    const std::uint32_t refused = QLT_Open(device_, 0, 0);
    ASSERT_EQ(refused, kRefusedOpenContext);

    std::vector<std::uint8_t> out(64);
    for (const std::uint32_t code :
         {CTL_SET_MIN_TO_COPY, CTL_GET_EVENT_NAME, CTL_SET_READ_TIMEOUT, CTL_NOP, CTL_OPEN_ADAPTER,
          CTL_CLOSE_ADAPTER, CTL_SET_FILTER, CTL_READ_RECORDS, CTL_SEND_FRAME,
          CTL_GET_ADAPTER_NAMES, CTL_RESET_ADAPTER, CTL_SET_OID, CTL_QUERY_OID, CTL_SET_BUFFER_SIZE,
          CTL_SET_NOTIFY_WINDOW, CTL_CLEAR_NOTIFY_WINDOW, CTL_GET_DROP_COUNT, 7418u}) {
        const IoResult r = Io(refused, code, Word(1000), out);
        EXPECT_EQ(r.result, 0u) << code;
        EXPECT_EQ(r.count, 0u) << code;
    }
    // The binding is still there for the accepted context.
    EXPECT_EQ(Io(open_, CTL_NOP).result, 1u);
}

TEST_F(DriverEntryPoints, CodesNeedingABindingFailWithoutOneAndLeaveTheCount) {
    std::vector<std::uint8_t> out(64);
    for (const std::uint32_t code :
         {CTL_SET_MIN_TO_COPY, CTL_GET_EVENT_NAME, CTL_SET_READ_TIMEOUT, CTL_NOP, CTL_CLOSE_ADAPTER,
          CTL_SET_FILTER, CTL_READ_RECORDS, CTL_SEND_FRAME, CTL_RESET_ADAPTER, CTL_SET_OID,
          CTL_QUERY_OID, CTL_SET_BUFFER_SIZE, CTL_SET_NOTIFY_WINDOW, CTL_CLEAR_NOTIFY_WINDOW,
          CTL_GET_DROP_COUNT, 7418u, 9031u}) {
        const IoResult r = Io(open_, code, Word(1000), out);
        EXPECT_EQ(r.result, 0u) << code;
        EXPECT_EQ(r.count, kCountSentinel) << code;
    }
}

TEST_F(DriverEntryPoints, UnknownCodesFailWithCount0) {
    OpenAdapter();
    for (const std::uint32_t code : {7418u, 9031u, 9035u, 9036u, 9037u, 0u, 0xFFFFFFFFu}) {
        const IoResult r = Io(open_, code);
        EXPECT_EQ(r.result, 0u) << code;
        EXPECT_EQ(r.count, 0u) << code;
    }
}

TEST_F(DriverEntryPoints, OutputCountIsOptional) {
    OpenAdapter();
    EXPECT_EQ(QLT_IOControl(open_, CTL_SET_READ_TIMEOUT, Word(5).data(), 4, nullptr, 0, nullptr),
              1u);
    EXPECT_EQ(QLT_IOControl(open_, 7418, nullptr, 0, nullptr, 0, nullptr), 0u);
}

// --- Simple codes ---------------------------------------------------------

TEST_F(DriverEntryPoints, EventNameNeeds32Bytes) {
    OpenAdapter();
    struct Case {
        std::size_t outputBytes;
        std::uint32_t result;
        std::uint32_t count;
    };
    for (const Case c : {Case{0, 0, 0}, Case{31, 0, 0}, Case{32, 1, 8}, Case{64, 1, 8}}) {
        std::vector<std::uint8_t> out(c.outputBytes, 0xEE);
        const IoResult r = Io(open_, CTL_GET_EVENT_NAME, {}, out);
        EXPECT_EQ(r.result, c.result) << c.outputBytes;
        EXPECT_EQ(r.count, c.count) << c.outputBytes;
        if (c.result == 1) {
            const std::vector<std::uint8_t> expected = WideName(u"QLT0EV00");
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
            EXPECT_EQ(out[expected.size()], 0xEE) << "nothing beyond the terminator";
        }
    }
}

TEST_F(DriverEntryPoints, ReadTimeoutAndMinimumToCopyReportTheirCounts) {
    OpenAdapter();
    IoResult r = Io(open_, CTL_SET_READ_TIMEOUT, Word(1000));
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.count, 1000u);
    r = Io(open_, CTL_SET_MIN_TO_COPY, Word(4096));
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.count, 0u);
    r = Io(open_, CTL_NOP);
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.count, kCountSentinel);
    // A 32-bit input shorter than 4 bytes is refused rather than over-read.
    const std::uint8_t shortInput[3] = {1, 2, 3};
    r = Io(open_, CTL_SET_READ_TIMEOUT, shortInput);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.count, 0u);
}

TEST_F(DriverEntryPoints, OpenAdapterRefusals) {
    EXPECT_EQ(Io(open_, CTL_OPEN_ADAPTER).result, 0u);                      // no name
    EXPECT_EQ(Io(open_, CTL_OPEN_ADAPTER, WideName(u"qtest0")).result, 0u); // case matters
    EXPECT_EQ(Io(open_, CTL_OPEN_ADAPTER, WideName(u"NOSUCH")).result, 0u);
    // A name without terminator is read up to the input's end.
    std::vector<std::uint8_t> unterminated = WideName(kAdapterWide);
    unterminated.resize(unterminated.size() - 2);
    ASSERT_EQ(Io(open_, CTL_OPEN_ADAPTER, unterminated).result, 1u);

    SetLastError(0);
    const IoResult again = Io(open_, CTL_OPEN_ADAPTER, WideName(u"QTEST1"));
    EXPECT_EQ(again.result, 0u);
    EXPECT_EQ(again.count, kCountSentinel);
    EXPECT_EQ(GetLastError(), kErrorAlreadyInitialized);
}

TEST_F(DriverEntryPoints, FailedOpenLeavesNoBinding) {
    ASSERT_TRUE(SetTestAdapterResult(kAdapter, TestOperation::Open, NDIS_STATUS_OPEN_FAILED));
    EXPECT_EQ(Io(open_, CTL_OPEN_ADAPTER, WideName(kAdapterWide)).result, 0u);
    EXPECT_EQ(Io(open_, CTL_NOP).result, 0u);
    EXPECT_EQ(QLT_Open(device_, 0, 0), kOpenContext);

    ASSERT_TRUE(SetTestAdapterResult(kAdapter, TestOperation::Open, NDIS_STATUS_SUCCESS));
    ASSERT_TRUE(SetTestAdapterPending(kAdapter, TestOperation::Open, true, 5));
    EXPECT_EQ(Io(open_, CTL_OPEN_ADAPTER, WideName(kAdapterWide)).result, 1u);
    EXPECT_EQ(Io(open_, CTL_NOP).result, 1u);
}

TEST_F(DriverEntryPoints, CloseEndsTheBindingAndAllowsNewOpens) {
    OpenAdapter();
    EXPECT_EQ(QLT_Open(device_, 0, 0), kRefusedOpenContext);
    ASSERT_TRUE(SetTestAdapterPending(kAdapter, TestOperation::Close, true, 5));
    EXPECT_EQ(Io(open_, CTL_CLOSE_ADAPTER).result, 1u);
    EXPECT_EQ(Io(open_, CTL_NOP).result, 0u);
    EXPECT_EQ(QLT_Open(device_, 0, 0), kOpenContext);
    EXPECT_EQ(TestAdapterActivityOf(kAdapter)->bindings, 0u);
    // The read event is gone with the binding.
    EXPECT_FALSE(Event::Exists(kReadEventName));
}

TEST_F(DriverEntryPoints, FailedCloseStillEndsTheBinding) {
    OpenAdapter();
    ASSERT_TRUE(SetTestAdapterResult(kAdapter, TestOperation::Close, NDIS_STATUS_FAILURE));
    EXPECT_EQ(Io(open_, CTL_CLOSE_ADAPTER).result, 0u);
    EXPECT_EQ(Io(open_, CTL_NOP).result, 0u);

    // The adapter refused the close, so it still indicates to the old binding:
    // those frames are refused, and the instance they name is still there.
    const std::vector<std::uint8_t> frame = SequencedFrame(1, 60);
    EXPECT_EQ(Indicate(frame), std::optional<NdisStatus>(NDIS_STATUS_NOT_ACCEPTED));

    // A new binding on the same adapter takes frames beside the old one.
    ASSERT_TRUE(SetTestAdapterResult(kAdapter, TestOperation::Close, NDIS_STATUS_SUCCESS));
    OpenAdapter();
    (void)Indicate(SequencedFrame(2, 60));
    bool whole = false;
    const std::vector<std::uint8_t> bytes = ReadBytes();
    const std::vector<Record> records = WalkRecords(bytes, &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(IsSequencedFramePrefix(records[0].bytes, 2));
}

TEST_F(DriverEntryPoints, AdapterNamesWorkWithoutABinding) {
    std::vector<std::uint8_t> out(2048, 0xEE);
    const IoResult r = Io(open_, CTL_GET_ADAPTER_NAMES, {}, out);
    EXPECT_EQ(r.result, 1u);
    using namespace std::string_literals;
    const std::u16string expected = u"Quillet test adapter zero|QTEST0\0QTEST1\0"s;
    EXPECT_EQ(r.count, expected.size());
    std::u16string got;
    for (std::uint32_t i = 0; i <= r.count; ++i)
        got.push_back(LoadLe16(out.data() + 2 * i));
    EXPECT_EQ(got, expected + u'\0');
    EXPECT_EQ(out[2 * (r.count + 1)], 0xEE);
}

TEST_F(DriverEntryPoints, AdapterNamesStayInsideTheOutputsBytes) {
    // 40 bytes are 20 units: the first entry (33 units with its terminator)
    // does not fit, the list stays empty and nothing past byte 40 is touched.
    std::vector<std::uint8_t> out(64, 0xEE);
    const IoResult r = Io(open_, CTL_GET_ADAPTER_NAMES, {}, std::span(out).first(40));
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(LoadLe16(out.data()), 0u);
    for (std::size_t i = 40; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xEE) << i;
}

// --- Filter, buffer and records ------------------------------------------

TEST_F(DriverEntryPoints, FramesBecomeRecordsCutByTheInstalledProgram) {
    OpenAdapter();
    const std::vector<std::uint8_t> program = EncodeFilterProgram(std::vector<FilterInstruction>{
        Stmt(kLd | kH | kAbs, 12), Jump(kJmp | kJeq | kK, 0x0800, 0, 1), Stmt(kRet | kK, 20),
        Stmt(kRet | kK, 0)});
    const IoResult set = Io(open_, CTL_SET_FILTER, program);
    ASSERT_EQ(set.result, 1u);
    EXPECT_EQ(set.count, program.size());

    std::vector<std::uint8_t> ipv4 = SequencedFrame(1, 60);
    StoreBe16(ipv4.data() + 12, 0x0800);
    std::vector<std::uint8_t> arp = SequencedFrame(2, 60);
    StoreBe16(arp.data() + 12, 0x0806);
    EXPECT_EQ(Indicate(ipv4, 100), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(Indicate(arp), NDIS_STATUS_NOT_ACCEPTED);

    const std::uint32_t before = static_cast<std::uint32_t>(std::time(nullptr));
    const std::vector<std::uint8_t> bytes = ReadBytes();
    bool ok = false;
    const std::vector<Record> records = WalkRecords(bytes, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bytes, std::vector<std::uint8_t>(ipv4.begin(), ipv4.begin() + 20));
    EXPECT_EQ(records[0].header.wireLength, 160u);
    EXPECT_NEAR(static_cast<double>(records[0].header.seconds), before, 2.0);
    EXPECT_LT(records[0].header.microseconds, 1000000u);
}

TEST_F(DriverEntryPoints, InvalidProgramLeavesEveryFrameAcceptedWhole) {
    OpenAdapter();
    ASSERT_EQ(Io(open_, CTL_SET_FILTER,
                 EncodeFilterProgram(std::vector<FilterInstruction>{Stmt(kRet | kK, 8)}))
                  .result,
              1u);
    const std::vector<std::uint8_t> invalid =
        EncodeFilterProgram(std::vector<FilterInstruction>{Stmt(kSt, 16), Stmt(kRet | kK, 8)});
    const IoResult r = Io(open_, CTL_SET_FILTER, invalid);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(Io(open_, CTL_SET_FILTER).result, 0u); // no instructions at all

    EXPECT_EQ(Indicate(SequencedFrame(1, 60)), NDIS_STATUS_SUCCESS);
    const std::vector<Record> records = WalkRecords(ReadBytes());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].header.capturedLength, 60u);
}

TEST_F(DriverEntryPoints, BufferSize0RejectsEveryFrame) {
    OpenAdapter();
    const IoResult r = Io(open_, CTL_SET_BUFFER_SIZE, Word(0));
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(Indicate(SequencedFrame(1, 60)), NDIS_STATUS_NOT_ACCEPTED);
    EXPECT_TRUE(ReadBytes().empty());

    const IoResult again = Io(open_, CTL_SET_BUFFER_SIZE, Word(4096));
    EXPECT_EQ(again.count, 4096u);
    EXPECT_EQ(Indicate(SequencedFrame(1, 60)), NDIS_STATUS_SUCCESS);
}

TEST_F(DriverEntryPoints, DropCountNeeds4BytesAndCountsFramesTheRingRefused) {
    OpenAdapter(256); // room for three records of 60-byte frames
    for (std::uint32_t i = 1; i <= 5; ++i)
        (void)Indicate(SequencedFrame(i, 60));
    struct Case {
        std::size_t outputBytes;
        std::uint32_t result;
        std::uint32_t count;
    };
    for (const Case c : {Case{0, 0, 0}, Case{3, 0, 0}, Case{4, 1, 4}, Case{8, 1, 4}}) {
        std::vector<std::uint8_t> out(c.outputBytes, 0xAA);
        const IoResult r = Io(open_, CTL_GET_DROP_COUNT, {}, out);
        EXPECT_EQ(r.result, c.result) << c.outputBytes;
        EXPECT_EQ(r.count, c.count) << c.outputBytes;
        if (c.result == 1) {
            EXPECT_EQ(LoadLe32(out.data()), 2u);
            EXPECT_TRUE(std::all_of(out.begin() + 4, out.end(), [](auto b) { return b == 0xAA; }));
        }
    }
    // Reading makes room again; the count stays, and a new binding starts at 0.
    EXPECT_FALSE(ReadBytes().empty());
    EXPECT_EQ(Indicate(SequencedFrame(6, 60)), NDIS_STATUS_SUCCESS);
    std::vector<std::uint8_t> out(4);
    EXPECT_EQ(Io(open_, CTL_GET_DROP_COUNT, {}, out).count, 4u);
    EXPECT_EQ(LoadLe32(out.data()), 2u);
    ASSERT_EQ(Io(open_, CTL_CLOSE_ADAPTER).result, 1u);
    OpenAdapter();
    EXPECT_EQ(Io(open_, CTL_GET_DROP_COUNT, {}, out).result, 1u);
    EXPECT_EQ(LoadLe32(out.data()), 0u);
}

TEST_F(DriverEntryPoints, ReadRecordsNeeds14Bytes) {
    OpenAdapter();
    std::vector<std::uint8_t> out(13);
    IoResult r = Io(open_, CTL_READ_RECORDS, {}, out);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.count, 0u);
    out.resize(14);
    r = Io(open_, CTL_READ_RECORDS, {}, out);
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.count, 0u);
}

// --- Send, reset, object requests ----------------------------------------

TEST_F(DriverEntryPoints, SendTransmitsTheFrame) {
    OpenAdapter();
    const std::vector<std::uint8_t> frame = SequencedFrame(5, 60);
    EXPECT_EQ(Io(open_, CTL_SEND_FRAME, frame).result, 1u);
    ASSERT_TRUE(SetTestAdapterPending(kAdapter, TestOperation::Send, true, 5));
    EXPECT_EQ(Io(open_, CTL_SEND_FRAME, frame).result, 1u);
    EXPECT_EQ(Io(open_, CTL_SEND_FRAME).result, 1u); // nothing to send
    const auto activity = TestAdapterActivityOf(kAdapter);
    ASSERT_TRUE(activity);
    ASSERT_EQ(activity->sentFrames.size(), 2u);
    EXPECT_EQ(activity->sentFrames[0], frame);
    EXPECT_EQ(activity->sentFrames[1], frame);

    ASSERT_TRUE(SetTestAdapterResult(kAdapter, TestOperation::Send, NDIS_STATUS_FAILURE));
    EXPECT_EQ(Io(open_, CTL_SEND_FRAME, frame).result, 0u);
}

TEST_F(DriverEntryPoints, ResetReportsTheFinalStatus) {
    OpenAdapter();
    struct Case {
        bool pending;
        NdisStatus status;
        std::uint32_t result;
    };
    for (const Case c : {Case{false, NDIS_STATUS_SUCCESS, 1}, Case{true, NDIS_STATUS_SUCCESS, 1},
                         Case{false, NDIS_STATUS_FAILURE, 0}, Case{true, NDIS_STATUS_FAILURE, 0}}) {
        ASSERT_TRUE(SetTestAdapterPending(kAdapter, TestOperation::Reset, c.pending, 5));
        ASSERT_TRUE(SetTestAdapterResult(kAdapter, TestOperation::Reset, c.status));
        EXPECT_EQ(Io(open_, CTL_RESET_ADAPTER).result, c.result) << c.pending << c.status;
    }
}

std::vector<std::uint8_t> OidRecord(NdisOid oid, std::uint32_t length, std::size_t total) {
    std::vector<std::uint8_t> record(std::max<std::size_t>(total, 8), 0);
    StoreLe32(record.data(), oid);
    StoreLe32(record.data() + 4, length);
    record.resize(total); // shorter records keep only their first bytes
    return record;
}

TEST_F(DriverEntryPoints, QueryOidFillsTheRecordsData) {
    OpenAdapter();
    std::vector<std::uint8_t> record = OidRecord(OID_802_3_CURRENT_ADDRESS, 6, 17);
    const IoResult r = Io(open_, CTL_QUERY_OID, record, record);
    ASSERT_EQ(r.result, 1u);
    EXPECT_EQ(r.count, 6u);
    EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 8, record.begin() + 14),
              (std::vector<std::uint8_t>{0x02, 0, 0, 0, 0, 0x01}));
}

TEST_F(DriverEntryPoints, OidRecordNeedsEqualLengthsOfLengthPlus11) {
    OpenAdapter();
    struct Case {
        std::size_t in;
        std::size_t out;
        std::uint32_t result;
    };
    for (const Case c : {Case{14, 14, 0}, Case{15, 16, 0}, Case{7, 7, 0}, Case{15, 15, 1}}) {
        std::vector<std::uint8_t> in = OidRecord(OID_GEN_MAXIMUM_LOOKAHEAD, 4, c.in);
        std::vector<std::uint8_t> out(c.out);
        const IoResult r = Io(open_, CTL_QUERY_OID, in, out);
        EXPECT_EQ(r.result, c.result) << c.in << "/" << c.out;
        EXPECT_EQ(r.count, c.result == 1 ? 4u : 0u) << c.in << "/" << c.out;
        if (c.result == 1) {
            EXPECT_EQ(LoadLe32(out.data() + 8), 1500u) << "separate buffers: result in the output";
        }
    }
}

TEST_F(DriverEntryPoints, FailedOidRequestReturnsTheStatusInTheRecord) {
    OpenAdapter();
    std::vector<std::uint8_t> record = OidRecord(0x7FFFFFFF, 4, 15);
    const IoResult r = Io(open_, CTL_QUERY_OID, record, record);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.count, 0u);
    EXPECT_NE(LoadLe32(record.data() + 4), NDIS_STATUS_SUCCESS);
    EXPECT_NE(LoadLe32(record.data() + 4), 4u);
}

TEST_F(DriverEntryPoints, SetOidReachesTheAdapter) {
    ASSERT_EQ(Io(open_, CTL_OPEN_ADAPTER, WideName(kAdapterWide)).result, 1u);
    std::vector<std::uint8_t> record = OidRecord(OID_GEN_CURRENT_PACKET_FILTER, 4, 15);
    StoreLe32(record.data() + 8, NDIS_PACKET_TYPE_ALL_LOCAL);
    const IoResult r = Io(open_, CTL_SET_OID, record, record);
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.count, 4u);
    EXPECT_EQ(TestAdapterActivityOf(kAdapter)->packetFilter, NDIS_PACKET_TYPE_ALL_LOCAL);
}

// --- Unbind and teardown --------------------------------------------------

TEST_F(DriverEntryPoints, UnbindByNdisEndsTheBindingAndWakesAReader) {
    OpenAdapter();
    ASSERT_EQ(Io(open_, CTL_SET_READ_TIMEOUT, Word(10000)).result, 1u);
    std::thread remover([] {
        while (WaitingReads() == 0) // the read below waits in the driver
            std::this_thread::yield();
        RemoveTestAdapter(kAdapter);
    });
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> out(4096);
    const IoResult r = Io(open_, CTL_READ_RECORDS, {}, out);
    remover.join();
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.count, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(Io(open_, CTL_NOP).result, 0u);
    EXPECT_EQ(QLT_Open(device_, 0, 0), kOpenContext);
}

TEST_F(DriverEntryPoints, DeinitClosesAnOpenBinding) {
    OpenAdapter();
    EXPECT_EQ(QLT_Deinit(device_), 1u);
    device_ = 0;
    EXPECT_EQ(TestAdapterActivityOf(kAdapter)->closes, 1u);
    EXPECT_EQ(Io(open_, CTL_NOP).result, 0u);
    EXPECT_EQ(QLT_Open(kDeviceContext, 0, 0), kRefusedOpenContext);
}

// --- Suspend and resume ---------------------------------------------------

class DriverPower : public DriverFixture {
protected:
    void SetUp() override {
        SetNoticeInterval(std::chrono::milliseconds(5));
        DriverFixture::SetUp();
    }
    void TearDown() override {
        DriverFixture::TearDown();
        SetNoticeInterval(std::chrono::milliseconds(1000));
    }
    // Waits until the notification thread has looked at the power flags from
    // start to end since this call: the look under way may have begun before.
    static void LetTheThreadLook() {
        const std::uint64_t looks = NoticeLooks();
        while (NoticeLooks() < looks + 2)
            std::this_thread::yield();
    }
};

TEST_F(DriverPower, ResumeNoticesFollowSuspendResumePairs) {
    MessageWindow window;
    OpenAdapter();
    ASSERT_EQ(Io(open_, CTL_SET_NOTIFY_WINDOW, Word(window.Handle())).result, 1u);

    QLT_PowerUp(device_); // no suspend seen: no notice
    LetTheThreadLook();
    EXPECT_TRUE(window.TakeMessages().empty());

    QLT_PowerDown(device_);
    QLT_PowerUp(device_);
    LetTheThreadLook();
    QLT_PowerDown(device_);
    QLT_PowerUp(device_);
    LetTheThreadLook();
    const std::vector<WindowMessage> messages = window.TakeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], (WindowMessage{0x0401, 0, 0}));
    EXPECT_EQ(messages[1], (WindowMessage{0x0401, 0, 0}));
}

TEST_F(DriverPower, ClearedWindowGetsNoNotice) {
    MessageWindow window;
    OpenAdapter();
    ASSERT_EQ(Io(open_, CTL_SET_NOTIFY_WINDOW, Word(window.Handle())).result, 1u);
    ASSERT_EQ(Io(open_, CTL_CLEAR_NOTIFY_WINDOW).result, 1u);
    QLT_PowerDown(device_);
    QLT_PowerUp(device_);
    LetTheThreadLook();
    EXPECT_TRUE(window.TakeMessages().empty());
}

TEST_F(DriverPower, ReadsAfterAResumeReturnNothingUntilTheAdapterIsOpenedAgain) {
    OpenAdapter();
    ASSERT_EQ(Indicate(SequencedFrame(1, 60)), NDIS_STATUS_SUCCESS);
    QLT_PowerDown(device_);
    QLT_PowerUp(device_);

    const std::uint32_t refused = QLT_Open(device_, 0, 0);
    ASSERT_EQ(refused, kRefusedOpenContext);
    std::vector<std::uint8_t> out(4096);
    const auto start = std::chrono::steady_clock::now();
    const IoResult r = Io(refused, CTL_READ_RECORDS, {}, out);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.count, 0u);

    // Opening again (here refused: the binding is still open) clears the state.
    EXPECT_EQ(Io(open_, CTL_OPEN_ADAPTER, WideName(kAdapterWide)).result, 0u);
    EXPECT_EQ(WalkRecords(ReadBytes()).size(), 1u);
}

// --- The shared library ---------------------------------------------------

} // namespace
} // namespace quillet::driver
