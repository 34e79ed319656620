// Registration, opening and closing, requests, sends and resets, with and
// without pending completion, on test adapters.

#include "base/bytes.h"
#include "platform/ndis/ndis_core.h"
#include "tests/ndis/ndis_test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <latch>

namespace quillet::testing {
namespace {

class ProtocolTest : public NdisTest {
protected:
    void SetUp() override {
        NdisTest::SetUp();
        TestAdapterOptions options;
        options.address = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
        options.linkSpeed = 540000;
        options.connected = false;
        options.maximumLookahead = 256;
        ASSERT_TRUE(AddTestAdapter("TEST1", "Test adapter one", options));
        ASSERT_EQ(protocol_.Register(), NDIS_STATUS_SUCCESS);
    }
    void TearDown() override {
        protocol_.Deregister();
        NdisTest::TearDown();
    }

    RecordingProtocol protocol_;
    Recorder recorder_;
};

TEST(RegistrationTest, RefusesMalformedCharacteristics) {
    PrivateFolders folders;
    ASSERT_TRUE(NdisStart(NoHostAdapters()));
    struct Case {
        const char* what;
        void (*spoil)(NdisProtocolCharacteristics&, std::uint32_t&);
        NdisStatus expected;
    };
    const Case cases[] = {
        {"short table", [](NdisProtocolCharacteristics&, std::uint32_t& n) { n = 76; },
         NDIS_STATUS_BAD_CHARACTERISTICS},
        {"version 3",
         [](NdisProtocolCharacteristics& c, std::uint32_t&) { c.majorNdisVersion = 3; },
         NDIS_STATUS_BAD_VERSION},
        {"version 4.1",
         [](NdisProtocolCharacteristics& c, std::uint32_t&) { c.minorNdisVersion = 1; },
         NDIS_STATUS_BAD_VERSION},
        {"no name", [](NdisProtocolCharacteristics& c, std::uint32_t&) { c.name.length = 0; },
         NDIS_STATUS_BAD_CHARACTERISTICS},
        {"odd name length",
         [](NdisProtocolCharacteristics& c, std::uint32_t&) { c.name.length = 3; },
         NDIS_STATUS_BAD_CHARACTERISTICS},
        {"no receive handler",
         [](NdisProtocolCharacteristics& c, std::uint32_t&) { c.receiveHandler = nullptr; },
         NDIS_STATUS_BAD_CHARACTERISTICS},
    };
    for (const Case& c : cases) {
        RecordingProtocol protocol;
        NdisProtocolCharacteristics table = protocol.Characteristics();
        std::uint32_t length = sizeof table;
        c.spoil(table, length);
        NdisHandle handle = &table; // must be cleared
        NdisStatus status = NDIS_STATUS_SUCCESS;
        NdisRegisterProtocol(&status, &handle, &table, length);
        EXPECT_EQ(status, c.expected) << c.what;
        EXPECT_EQ(handle, nullptr) << c.what;
    }
    NdisStop();
}

TEST(RegistrationTest, OneProtocolPerNameAndHandlesEndWithDeregistration) {
    PrivateFolders folders;
    ASSERT_TRUE(NdisStart(NoHostAdapters()));
    RecordingProtocol first(u"QLT");
    RecordingProtocol second(u"QLT");
    ASSERT_EQ(first.Register(), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(second.Register(), NDIS_STATUS_FAILURE);
    const NdisHandle old = first.Handle();
    first.Deregister();
    NdisStatus status = NDIS_STATUS_SUCCESS;
    NdisDeregisterProtocol(&status, old);
    EXPECT_EQ(status, NDIS_STATUS_FAILURE);
    EXPECT_EQ(second.Register(), NDIS_STATUS_SUCCESS);
    second.Deregister();
    NdisStop();
}

TEST_F(ProtocolTest, OpensByNameSelectsTheMediumAndCloses) {
    std::uint32_t medium = 99;
    ASSERT_EQ(protocol_.Open(u"TEST1", recorder_, &medium), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(medium, 0u);
    EXPECT_EQ(TestAdapterActivityOf("TEST1")->bindings, 1u);

    NdisStatus status = NDIS_STATUS_FAILURE;
    NdisCloseAdapter(&status, recorder_.binding);
    EXPECT_EQ(status, NDIS_STATUS_SUCCESS);
    const auto activity = TestAdapterActivityOf("TEST1");
    EXPECT_EQ(activity->bindings, 0u);
    EXPECT_EQ(activity->opens, 1u);
    EXPECT_EQ(activity->closes, 1u);
    // The handle is dead: later calls fail instead of touching freed state.
    NdisReset(&status, recorder_.binding);
    EXPECT_EQ(status, NDIS_STATUS_ADAPTER_NOT_OPEN);
    NdisCloseAdapter(&status, recorder_.binding);
    EXPECT_EQ(status, NDIS_STATUS_ADAPTER_NOT_OPEN);
}

TEST_F(ProtocolTest, OpenFailures) {
    Recorder r;
    EXPECT_EQ(protocol_.Open(u"TEST2", r), NDIS_STATUS_ADAPTER_NOT_FOUND);
    EXPECT_EQ(protocol_.Open(u"test1", r), NDIS_STATUS_ADAPTER_NOT_FOUND); // case matters
    EXPECT_EQ(r.binding, nullptr);

    TestAdapterOptions irda;
    irda.medium = NdisMedium::Atm;
    ASSERT_TRUE(AddTestAdapter("ATM1", "Cell adapter", irda));
    EXPECT_EQ(protocol_.Open(u"ATM1", r), NDIS_STATUS_UNSUPPORTED_MEDIA);

    ASSERT_TRUE(SetTestAdapterResult("TEST1", TestOperation::Open, NDIS_STATUS_RESOURCES));
    EXPECT_EQ(protocol_.Open(u"TEST1", r), NDIS_STATUS_RESOURCES);
    EXPECT_EQ(TestAdapterActivityOf("TEST1")->bindings, 0u);
}

// Every operation, at once and pending, ending well and ending badly: the
// final status reaches the caller either directly or through the completion
// handler, and the operation's effect happens exactly when it succeeds.
TEST_F(ProtocolTest, OperationsCompleteAtOnceOrLater) {
    ASSERT_EQ(protocol_.Open(u"TEST1", recorder_), NDIS_STATUS_SUCCESS);
    NdisHandle packets = nullptr;
    NdisHandle buffers = nullptr;
    NdisStatus status;
    NdisAllocatePacketPool(&status, &packets, 4, 20);
    ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
    NdisAllocateBufferPool(&status, &buffers, 4);
    ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
    std::uint8_t frame[60] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

    struct Case {
        TestOperation operation;
        bool pending;
        NdisStatus result;
    };
    const TestOperation operations[] = {TestOperation::Send, TestOperation::Reset,
                                        TestOperation::Request};
    for (TestOperation operation : operations) {
        for (bool pending : {false, true}) {
            for (NdisStatus result : {NDIS_STATUS_SUCCESS, NDIS_STATUS_FAILURE}) {
                SCOPED_TRACE(::testing::Message()
                             << "operation " << static_cast<int>(operation) << " pending "
                             << pending << " result " << std::hex << result);
                ASSERT_TRUE(SetTestAdapterPending("TEST1", operation, pending, 5));
                ASSERT_TRUE(SetTestAdapterResult("TEST1", operation, result));
                ASSERT_TRUE(ClearTestAdapterActivity("TEST1"));
                const int before = recorder_.completions.load();
                NdisPacket* packet = nullptr;
                NdisBuffer* buffer = nullptr;
                NdisRequestBlock request;
                std::uint8_t filter[4] = {0x80, 0, 0, 0};
                switch (operation) {
                case TestOperation::Send:
                    NdisAllocatePacket(&status, &packet, packets);
                    NdisAllocateBuffer(&status, &buffer, buffers, frame, sizeof frame);
                    NdisChainBufferAtFront(packet, buffer);
                    NdisSend(&status, recorder_.binding, packet);
                    break;
                case TestOperation::Reset:
                    NdisReset(&status, recorder_.binding);
                    break;
                default:
                    request.requestType = NdisRequestType::SetInformation;
                    request.oid = OID_GEN_CURRENT_PACKET_FILTER;
                    request.informationBuffer = filter;
                    request.informationBufferLength = 4;
                    NdisRequest(&status, recorder_.binding, &request);
                    break;
                }
                if (pending) {
                    ASSERT_EQ(status, NDIS_STATUS_PENDING);
                    status = RecordingProtocol::Await(recorder_, before);
                } else {
                    EXPECT_EQ(recorder_.completions.load(), before)
                        << "no completion handler for a final status";
                }
                EXPECT_EQ(status, result);
                const auto activity = TestAdapterActivityOf("TEST1");
                const bool done = result == NDIS_STATUS_SUCCESS;
                switch (operation) {
                case TestOperation::Send:
                    EXPECT_EQ(activity->sentFrames.size(), done ? 1u : 0u);
                    NdisUnchainBufferAtFront(packet, &buffer);
                    NdisFreeBuffer(buffer);
                    NdisFreePacket(packet);
                    break;
                case TestOperation::Reset:
                    EXPECT_EQ(activity->resets, done ? 1u : 0u);
                    break;
                default:
                    EXPECT_EQ(activity->packetFilter, done ? 0x80u : 0u);
                    EXPECT_EQ(request.bytesRead, done ? 4u : 0u);
                    ASSERT_EQ(activity->requests.size(), 1u);
                    EXPECT_EQ(activity->requests[0].status, result);
                    EXPECT_EQ(SetObject(recorder_, OID_GEN_CURRENT_PACKET_FILTER, 0),
                              result == NDIS_STATUS_SUCCESS ? NDIS_STATUS_SUCCESS : result);
                    break;
                }
            }
        }
        ASSERT_TRUE(SetTestAdapterPending("TEST1", operation, false));
        ASSERT_TRUE(SetTestAdapterResult("TEST1", operation, NDIS_STATUS_SUCCESS));
    }
    NdisFreeBufferPool(buffers);
    NdisFreePacketPool(packets);
}

TEST_F(ProtocolTest, PendingOpenAndCloseCompleteThroughTheirHandlers) {
    ASSERT_TRUE(SetTestAdapterPending("TEST1", TestOperation::Open, true, 10));
    ASSERT_TRUE(SetTestAdapterPending("TEST1", TestOperation::Close, true, 10));
    const int before = recorder_.completions.load();
    EXPECT_EQ(protocol_.Open(u"TEST1", recorder_), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(recorder_.completions.load(), before + 1);
    EXPECT_NE(recorder_.binding, nullptr);

    NdisStatus status = NDIS_STATUS_FAILURE;
    NdisCloseAdapter(&status, recorder_.binding);
    ASSERT_EQ(status, NDIS_STATUS_PENDING);
    EXPECT_EQ(RecordingProtocol::Await(recorder_, before + 1), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(TestAdapterActivityOf("TEST1")->bindings, 0u);
}

TEST_F(ProtocolTest, SendGathersTheChainInOrder) {
    ASSERT_EQ(protocol_.Open(u"TEST1", recorder_), NDIS_STATUS_SUCCESS);
    NdisStatus status;
    NdisHandle packets = nullptr;
    NdisHandle buffers = nullptr;
    NdisAllocatePacketPool(&status, &packets, 1, 0);
    NdisAllocateBufferPool(&status, &buffers, 3);
    std::uint8_t a[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x08, 0x00};
    std::uint8_t b[3] = {0xB0, 0xB1, 0xB2};
    std::uint8_t c[2] = {0xC0, 0xC1};
    NdisPacket* packet = nullptr;
    NdisBuffer* bufs[3] = {};
    NdisAllocatePacket(&status, &packet, packets);
    NdisAllocateBuffer(&status, &bufs[0], buffers, a, sizeof a);
    NdisAllocateBuffer(&status, &bufs[1], buffers, b, sizeof b);
    NdisAllocateBuffer(&status, &bufs[2], buffers, c, sizeof c);
    NdisChainBufferAtFront(packet, bufs[1]);
    NdisChainBufferAtBack(packet, bufs[2]);
    NdisChainBufferAtFront(packet, bufs[0]);
    EXPECT_EQ(NdisPacketLength(packet), 19u);
    NdisSend(&status, recorder_.binding, packet);
    ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
    const auto sent = TestAdapterActivityOf("TEST1")->sentFrames;
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::uint8_t> expected(a, a + 14);
    expected.insert(expected.end(), b, b + 3);
    expected.insert(expected.end(), c, c + 2);
    EXPECT_EQ(sent[0], expected);

    // An empty packet is not a frame.
    NdisPacket* empty = nullptr;
    NdisAllocatePacket(&status, &empty, packets);
    EXPECT_EQ(status, NDIS_STATUS_RESOURCES) << "the pool has one descriptor";
    for (NdisBuffer*& buf : bufs) {
        NdisBuffer* taken = nullptr;
        NdisUnchainBufferAtFront(packet, &taken);
        EXPECT_EQ(taken, buf);
        NdisFreeBuffer(taken);
    }
    EXPECT_EQ(packet->head, nullptr);
    NdisSend(&status, recorder_.binding, packet);
    EXPECT_EQ(status, NDIS_STATUS_INVALID_PACKET);
    NdisFreePacket(packet);
    NdisFreeBufferPool(buffers);
    NdisFreePacketPool(packets);
}

TEST_F(ProtocolTest, QueriesAnswerFromTheAdapterAndTheBinding) {
    ASSERT_EQ(protocol_.Open(u"TEST1", recorder_), NDIS_STATUS_SUCCESS);
    auto le32 = [](std::uint32_t v) {
        std::vector<std::uint8_t> b(4);
        StoreLe32(b.data(), v);
        return b;
    };
    struct Case {
        NdisOid oid;
        std::vector<std::uint8_t> value;
    };
    const Case cases[] = {
        {OID_802_3_CURRENT_ADDRESS, {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}},
        {OID_802_3_PERMANENT_ADDRESS, {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}},
        {OID_GEN_LINK_SPEED, le32(540000)},
        {OID_GEN_MEDIA_CONNECT_STATUS, le32(kNdisMediaStateDisconnected)},
        {OID_GEN_MAXIMUM_LOOKAHEAD, le32(256)},
        {OID_GEN_CURRENT_LOOKAHEAD, le32(256)},
        {OID_GEN_CURRENT_PACKET_FILTER, le32(0)},
        {OID_GEN_MAXIMUM_FRAME_SIZE, le32(1500)},
        {OID_GEN_MAXIMUM_TOTAL_SIZE, le32(1514)},
        {OID_GEN_MEDIA_IN_USE, le32(0)},
    };
    for (const Case& c : cases) {
        const QueryAnswer answer = QueryObject(recorder_, c.oid);
        EXPECT_EQ(answer.status, NDIS_STATUS_SUCCESS) << std::hex << c.oid;
        EXPECT_EQ(answer.data, c.value) << std::hex << c.oid;
    }
    const QueryAnswer text = QueryObject(recorder_, OID_GEN_VENDOR_DESCRIPTION);
    EXPECT_EQ(std::string(text.data.begin(), text.data.end()),
              std::string("Test adapter one") + '\0');

    const QueryAnswer shortBuffer = QueryObject(recorder_, OID_802_3_CURRENT_ADDRESS, 4);
    EXPECT_EQ(shortBuffer.status, NDIS_STATUS_INVALID_LENGTH);
    EXPECT_EQ(shortBuffer.bytesNeeded, 6u);
    EXPECT_TRUE(shortBuffer.data.empty());
    EXPECT_EQ(QueryObject(recorder_, 0x7F00FF01).status, NDIS_STATUS_INVALID_OID);

    // Sets: the binding's own objects, bounds and unknown objects.
    EXPECT_EQ(SetObject(recorder_, OID_GEN_CURRENT_LOOKAHEAD, 257), NDIS_STATUS_INVALID_DATA);
    EXPECT_EQ(SetObject(recorder_, OID_GEN_CURRENT_LOOKAHEAD, 64), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(QueryObject(recorder_, OID_GEN_CURRENT_LOOKAHEAD).data, le32(64));
    EXPECT_EQ(SetObject(recorder_, OID_GEN_CURRENT_PACKET_FILTER, 0x40), NDIS_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(SetObject(recorder_, OID_GEN_LINK_SPEED, 1), NDIS_STATUS_INVALID_OID);
    EXPECT_EQ(SetObject(recorder_, OID_GEN_CURRENT_PACKET_FILTER, 0x20), NDIS_STATUS_SUCCESS);
    EXPECT_TRUE(TestAdapterActivityOf("TEST1")->promiscuous);
    EXPECT_EQ(SetObject(recorder_, OID_GEN_CURRENT_PACKET_FILTER, 0x80), NDIS_STATUS_SUCCESS);
    EXPECT_FALSE(TestAdapterActivityOf("TEST1")->promiscuous);

    // Every request is seen by the adapter with the bytes given.
    const auto requests = TestAdapterActivityOf("TEST1")->requests;
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().type, NdisRequestType::SetInformation);
    EXPECT_EQ(requests.back().oid, OID_GEN_CURRENT_PACKET_FILTER);
    EXPECT_EQ(requests.back().data, le32(0x80));
}

TEST_F(ProtocolTest, RemovingAnAdapterUnbindsItsProtocols) {
    Recorder pending;
    pending.pendUnbind = true;
    ASSERT_TRUE(AddTestAdapter("TEST2", "Test adapter two"));
    ASSERT_EQ(protocol_.Open(u"TEST1", recorder_), NDIS_STATUS_SUCCESS);
    ASSERT_EQ(protocol_.Open(u"TEST2", pending), NDIS_STATUS_SUCCESS);

    EXPECT_TRUE(RemoveTestAdapter("TEST1"));
    EXPECT_EQ(recorder_.unbinds.load(), 1);
    EXPECT_FALSE(TestAdapterActivityOf("TEST1").has_value());
    NdisStatus status;
    NdisReset(&status, recorder_.binding);
    EXPECT_EQ(status, NDIS_STATUS_ADAPTER_NOT_OPEN);

    // A protocol that pends its unbind finishes it later; removal waits.
    EXPECT_TRUE(RemoveTestAdapter("TEST2"));
    EXPECT_EQ(pending.unbinds.load(), 1);
    EXPECT_TRUE(pending.unbindCompleted.load());
    NdisReset(&status, pending.binding);
    EXPECT_EQ(status, NDIS_STATUS_ADAPTER_NOT_OPEN);
}

// A protocol's code may go once deregistration returns. An adapter removed on
// another thread can still be in the unbind handler of a binding the protocol
// has meanwhile closed itself (as a driver does when it is unloaded), so
// deregistration waits for that handler to return.
struct HeldUnbind : Recorder {
    std::latch entered{1};
    std::latch release{1};
};

TEST_F(ProtocolTest, DeregistrationWaitsForAnUnbindHandlerStillRunning) {
    ASSERT_TRUE(AddTestAdapter("TEST2", "Test adapter two"));
    RecordingProtocol leaving(u"TS2");
    leaving.Characteristics().unbindAdapterHandler = [](NdisStatus* status, NdisHandle ctx,
                                                        NdisHandle) {
        auto* held = static_cast<HeldUnbind*>(ctx);
        held->entered.count_down();
        held->release.wait();
        *status = NDIS_STATUS_SUCCESS;
        held->unbinds++;
    };
    ASSERT_EQ(leaving.Register(), NDIS_STATUS_SUCCESS);
    HeldUnbind held;
    ASSERT_EQ(leaving.Open(u"TEST2", held), NDIS_STATUS_SUCCESS);

    std::thread remover([] { RemoveTestAdapter("TEST2"); });
    held.entered.wait();
    NdisStatus status;
    NdisCloseAdapter(&status, held.binding);
    EXPECT_EQ(status, NDIS_STATUS_SUCCESS);

    std::atomic<pid_t> deregistering{0};
    std::atomic<bool> deregistered{false};
    std::latch started(1);
    std::thread deregister([&] {
        deregistering = ThreadId();
        started.count_down();
        leaving.Deregister();
        deregistered = true;
    });
    started.wait();
    EXPECT_TRUE(WaitUntilAsleep(deregistering.load()));
    EXPECT_FALSE(deregistered.load()) << "returned while the unbind handler runs";
    held.release.count_down();
    deregister.join();
    remover.join();
    EXPECT_TRUE(deregistered.load());
    EXPECT_EQ(held.unbinds.load(), 1);
}

TEST_F(ProtocolTest, BatchOfFramesEndsWithOneReceiveComplete) {
    ASSERT_EQ(protocol_.Open(u"TEST1", recorder_), NDIS_STATUS_SUCCESS);
    ASSERT_EQ(SetObject(recorder_, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_PROMISCUOUS),
              NDIS_STATUS_SUCCESS);
    const auto slot = ndis_detail::FindAdapter("TEST1");
    ASSERT_NE(slot, nullptr);
    std::vector<std::uint8_t> frame(60, 0x11);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(slot->IndicateBatchFrame(frame.data(), 60, 60, LinkKind::Ethernet),
                  NDIS_STATUS_SUCCESS);
    EXPECT_EQ(recorder_.Snapshot().size(), 3u);
    EXPECT_FALSE(recorder_.Snapshot()[0].mayWait) << "a test frame has nowhere to wait";
    EXPECT_EQ(recorder_.receiveCompletes.load(), 0);
    slot->CompleteReceives();
    EXPECT_EQ(recorder_.receiveCompletes.load(), 1);
    // A single frame brings its own.
    EXPECT_EQ(slot->IndicateFrame(frame.data(), 60, 60, LinkKind::Ethernet), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(recorder_.receiveCompletes.load(), 2);
}

// A batch taken under one look at the bindings: each frame reaches the
// receive handler with the arrival its source gave, and one receive-complete
// ends the batch whenever a frame was indicated, also when the source failed
// after it (a binding may hold something until then); a batch that
// indicated nothing ends without one.
TEST_F(ProtocolTest, ReceiveBatchIndicatesItsFramesWithTheirArrival) {
    ASSERT_EQ(protocol_.Open(u"TEST1", recorder_), NDIS_STATUS_SUCCESS);
    ASSERT_EQ(SetObject(recorder_, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_PROMISCUOUS),
              NDIS_STATUS_SUCCESS);
    const auto slot = ndis_detail::FindAdapter("TEST1");
    ASSERT_NE(slot, nullptr);
    std::vector<std::uint8_t> frame(60, 0x11);
    struct Case {
        std::vector<std::uint64_t> arrivals; // one frame each
        int returned;                        // what the batch's taker answers
        int completes;                       // receive-completes after it
    };
    const Case cases[] = {
        {{1000, 2000, 3000}, 3, 1}, {{}, 0, 0}, {{}, -1, 0}, {{0, 77}, 2, 1}, {{5}, -1, 1},
    };
    int completes = 0;
    std::size_t seen = 0;
    for (const Case& c : cases) {
        const int taken = slot->ReceiveBatch([&](ndis_detail::FrameBatch& batch) {
            for (const std::uint64_t arrival : c.arrivals)
                batch.Indicate(frame.data(), 60, 60, LinkKind::Ethernet, arrival);
            return c.returned;
        });
        EXPECT_EQ(taken, c.returned);
        completes += c.completes;
        EXPECT_EQ(recorder_.receiveCompletes.load(), completes);
        const auto all = recorder_.Snapshot();
        ASSERT_EQ(all.size(), seen + c.arrivals.size());
        for (std::size_t i = 0; i < c.arrivals.size(); ++i)
            EXPECT_EQ(all[seen + i].arrival, c.arrivals[i]);
        seen = all.size();
    }
    // Outside a batch, and from a source that stamps nothing: 0.
    EXPECT_EQ(NdisReceiveArrivalCounter(), 0u);
    EXPECT_EQ(slot->IndicateFrame(frame.data(), 60, 60, LinkKind::Ethernet), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(recorder_.Snapshot().back().arrival, 0u);
}

// A frame without hardware addresses passes any filter but 0 (there is no
// destination to tell directed from broadcast), and its receive handler
// learns its link kind; outside an indication the kind is Ethernet again.
TEST_F(ProtocolTest, FramesOfOtherLinkKindsTellTheirKind) {
    ASSERT_EQ(protocol_.Open(u"TEST1", recorder_), NDIS_STATUS_SUCCESS);
    const std::vector<std::uint8_t> cooked(40, 0x00); // its "destination" is no address of ours
    EXPECT_EQ(IndicateTestFrame("TEST1", cooked, LinkKind::LinuxCooked), std::nullopt);
    ASSERT_EQ(SetObject(recorder_, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_DIRECTED),
              NDIS_STATUS_SUCCESS);
    EXPECT_EQ(IndicateTestFrame("TEST1", cooked, LinkKind::LinuxCooked), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(IndicateTestFrame("TEST1", cooked, LinkKind::RawIp), NDIS_STATUS_SUCCESS);
    const auto seen = recorder_.Snapshot();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].link, LinkKind::LinuxCooked);
    EXPECT_EQ(seen[1].link, LinkKind::RawIp);
    EXPECT_EQ(NdisReceiveLinkKind(), LinkKind::Ethernet);
}

TEST_F(ProtocolTest, BindingsGetOnlyWhatTheirFilterPasses) {
    Recorder second;
    ASSERT_EQ(protocol_.Open(u"TEST1", recorder_), NDIS_STATUS_SUCCESS);
    ASSERT_EQ(protocol_.Open(u"TEST1", second), NDIS_STATUS_SUCCESS);
    const std::uint8_t header[14] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 9, 8, 6};
    const std::uint8_t lookahead[4] = {0, 1, 8, 0};

    // Nothing while every filter is 0.
    EXPECT_EQ(IndicateTestReceive("TEST1", header, 14, lookahead, 4, 46), std::nullopt);
    EXPECT_TRUE(recorder_.Snapshot().empty());

    ASSERT_EQ(SetObject(recorder_, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_BROADCAST),
              NDIS_STATUS_SUCCESS);
    recorder_.answer = NDIS_STATUS_NOT_ACCEPTED;
    EXPECT_EQ(IndicateTestReceive("TEST1", header, 14, lookahead, 4, 46), NDIS_STATUS_NOT_ACCEPTED);
    EXPECT_EQ(recorder_.Snapshot().size(), 1u);
    EXPECT_EQ(recorder_.receiveCompletes.load(), 1);
    EXPECT_TRUE(second.Snapshot().empty());

    EXPECT_TRUE(IndicateTestStatus("TEST1", NDIS_STATUS_MEDIA_DISCONNECT));
    EXPECT_EQ(recorder_.generalStatuses, std::vector<NdisStatus>{NDIS_STATUS_MEDIA_DISCONNECT});
    EXPECT_EQ(second.generalStatuses, std::vector<NdisStatus>{NDIS_STATUS_MEDIA_DISCONNECT});

    NdisStatus status;
    NdisCloseAdapter(&status, second.binding);
    NdisCloseAdapter(&status, recorder_.binding);
    EXPECT_EQ(IndicateTestReceive("TEST1", header, 14, lookahead, 4, 46), std::nullopt);
}

// The exact form hands over the caller's own buffers, also when the
// lookahead is nowhere near the header, and does not cut the lookahead.
TEST_F(ProtocolTest, ExactIndicationPassesTheBuffersThemselves) {
    ASSERT_EQ(protocol_.Open(u"TEST1", recorder_), NDIS_STATUS_SUCCESS);
    ASSERT_EQ(SetObject(recorder_, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_DIRECTED),
              NDIS_STATUS_SUCCESS);
    ASSERT_EQ(SetObject(recorder_, OID_GEN_CURRENT_LOOKAHEAD, 8), NDIS_STATUS_SUCCESS);
    const std::vector<std::uint8_t> header = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x08, 0x00};
    std::vector<std::uint8_t> lookahead(40);
    for (std::size_t i = 0; i < lookahead.size(); ++i)
        lookahead[i] = static_cast<std::uint8_t>(0x40 + i);
    ASSERT_EQ(IndicateTestReceive("TEST1", header.data(), 14, lookahead.data(), 40, 1000),
              NDIS_STATUS_SUCCESS);
    const auto seen = recorder_.Snapshot();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].headerAddress, header.data());
    EXPECT_EQ(seen[0].lookaheadAddress, lookahead.data());
    EXPECT_EQ(seen[0].header, header);
    EXPECT_EQ(seen[0].lookahead, lookahead);
    EXPECT_EQ(seen[0].packetSize, 1000u);
}

// The whole-frame form: 14-byte header, the lookahead cut to the binding's
// current lookahead and following the header, the packet size the rest.
TEST_F(ProtocolTest, FrameIndicationHonoursTheLookahead) {
    ASSERT_EQ(protocol_.Open(u"TEST1", recorder_), NDIS_STATUS_SUCCESS);
    ASSERT_EQ(SetObject(recorder_, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_ALL_LOCAL),
              NDIS_STATUS_SUCCESS);
    std::vector<std::uint8_t> frame(100);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i);
    struct Case {
        std::uint32_t lookahead;
        std::size_t frameSize;
        std::size_t headerSeen;
        std::size_t lookaheadSeen;
        std::uint32_t packetSize;
    };
    const Case cases[] = {
        {256, 100, 14, 86, 86}, {20, 100, 14, 20, 86}, {0, 100, 14, 0, 86},
        {256, 14, 14, 0, 0},    {256, 9, 9, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "lookahead " << c.lookahead << " frame " << c.frameSize);
        ASSERT_EQ(SetObject(recorder_, OID_GEN_CURRENT_LOOKAHEAD, c.lookahead),
                  NDIS_STATUS_SUCCESS);
        const std::size_t before = recorder_.Snapshot().size();
        ASSERT_TRUE(IndicateTestFrame("TEST1", std::span(frame.data(), c.frameSize)));
        const auto seen = recorder_.Snapshot();
        ASSERT_EQ(seen.size(), before + 1);
        const Indication& i = seen.back();
        EXPECT_EQ(i.header.size(), c.headerSeen);
        EXPECT_EQ(i.lookahead.size(), c.lookaheadSeen);
        EXPECT_EQ(i.packetSize, c.packetSize);
        EXPECT_TRUE(std::equal(i.header.begin(), i.header.end(), frame.begin()));
        EXPECT_TRUE(std::equal(i.lookahead.begin(), i.lookahead.end(), frame.begin() + 14));
    }
}

// Bindings open and close while another thread indicates without pause and a
// third changes their lookahead: once a close has returned, its binding is
// never indicated again (and the sanitizers see no race).
TEST_F(ProtocolTest, CloseWaitsForIndicationsInProgress) {
    std::atomic<bool> stop{false};
    std::atomic<NdisHandle> current{nullptr};
    std::thread indicator([&] {
        std::vector<std::uint8_t> frame(80, 0xFF);
        while (!stop.load())
            IndicateTestFrame("TEST1", frame);
    });
    std::thread tuner([&] {
        std::uint32_t lookahead = 0;
        while (!stop.load()) {
            std::uint8_t data[4] = {static_cast<std::uint8_t>(lookahead++ % 200), 0, 0, 0};
            NdisRequestBlock request;
            request.requestType = NdisRequestType::SetInformation;
            request.oid = OID_GEN_CURRENT_LOOKAHEAD;
            request.informationBuffer = data;
            request.informationBufferLength = 4;
            NdisStatus status;
            NdisRequest(&status, current.load(), &request);
            std::this_thread::yield();
        }
    });
    std::vector<std::unique_ptr<Recorder>> recorders;
    for (int round = 0; round < 100; ++round) {
        auto& r = *recorders.emplace_back(std::make_unique<Recorder>());
        r.dwell = std::chrono::microseconds(200);
        ASSERT_EQ(protocol_.Open(u"TEST1", r), NDIS_STATUS_SUCCESS);
        current = r.binding;
        ASSERT_EQ(SetObject(r, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_BROADCAST),
                  NDIS_STATUS_SUCCESS);
        ASSERT_TRUE(r.WaitForIndications(1));
        NdisStatus status;
        NdisCloseAdapter(&status, r.binding);
        ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
        r.closed = true;
    }
    stop = true;
    indicator.join();
    tuner.join();
    for (const auto& r : recorders)
        EXPECT_EQ(r->late.load(), 0);
}

TEST_F(ProtocolTest, AdapterNamesAndDisplayNamesHaveLimits) {
    EXPECT_TRUE(AddTestAdapter(std::string(31, 'N'), std::string(63, 'd')));
    EXPECT_FALSE(AddTestAdapter(std::string(32, 'M'), "too long a name"));
    EXPECT_FALSE(AddTestAdapter("LONGDISPLAY", std::string(64, 'd')));
    EXPECT_FALSE(AddTestAdapter("", "empty"));
    EXPECT_FALSE(AddTestAdapter("TEST1", "taken"));
    EXPECT_FALSE(AddTestAdapter("BAD\\NAME", "a key path separator"));
}

} // namespace
} // namespace quillet::testing
