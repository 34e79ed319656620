// The driver host's wire protocol: every message survives a round trip, and
// anything that is not exactly one whole message of a known type is refused.

#include "base/bytes.h"
#include "hostwire/host_protocol.h"

#include <gtest/gtest.h>

namespace quillet::devmgr::wire {
namespace {

TEST(HostProtocol, MessagesSurviveARoundTrip) {
    Call call;
    call.operation = Operation::IoControl;
    call.a = 1;
    call.b = 2;
    call.c = 9032;
    call.d = 0;
    call.e = 65536;
    call.f = kCallHasOutput | kCallWantsCount;
    call.g = 0xDEADBEEF;
    call.tail = std::string("lib\0QLT", 7);
    Message m;
    ASSERT_EQ(Decode(Encode(7, call), m), DecodeError::None);
    EXPECT_EQ(m.header.type, MessageType::Call);
    EXPECT_EQ(m.header.sequence, 7u);
    EXPECT_EQ(m.call.operation, Operation::IoControl);
    EXPECT_EQ(m.call.c, 9032u);
    EXPECT_EQ(m.call.e, 65536u);
    EXPECT_EQ(m.call.f, kCallHasOutput | kCallWantsCount);
    EXPECT_EQ(m.call.g, 0xDEADBEEFu);
    EXPECT_EQ(m.call.tail, call.tail);

    Reply reply{1, 84, kReplyCountStored, 1247, 84, "in use"};
    ASSERT_EQ(Decode(Encode(9, reply), m), DecodeError::None);
    EXPECT_EQ(m.header.type, MessageType::Reply);
    EXPECT_EQ(m.reply.result, 1u);
    EXPECT_EQ(m.reply.count, 84u);
    EXPECT_EQ(m.reply.lastError, 1247u);
    EXPECT_EQ(m.reply.outBytes, 84u);
    EXPECT_EQ(m.reply.text, "in use");

    ASSERT_EQ(Decode(Encode(0, HelloReply{5, 42, "permission denied"}), m), DecodeError::None);
    EXPECT_EQ(m.helloReply.status, 5u);
    EXPECT_EQ(m.helloReply.hostPid, 42u);
    EXPECT_EQ(m.helloReply.text, "permission denied");

    ASSERT_EQ(Decode(Encode(0, Notice{0x10001, 0x401}), m), DecodeError::None);
    EXPECT_EQ(m.notice.window, 0x10001u);
    EXPECT_EQ(m.notice.message, 0x401u);

    ASSERT_EQ(Decode(Encode(0, AddLane{}), m), DecodeError::None);
    EXPECT_EQ(m.addLane.bulkBytes, kLaneBulkBytes);
    ASSERT_EQ(Decode(Encode(0, Hello{}), m), DecodeError::None);
    EXPECT_EQ(m.hello.clientVersion, kProtocolVersion);
    EXPECT_EQ(m.hello.program, "");
    ASSERT_EQ(Decode(Encode(0, Hello{kProtocolVersion, "quillet-cli"}), m), DecodeError::None);
    EXPECT_EQ(m.hello.program, "quillet-cli");
}

TEST(HostProtocol, TheHeaderIsLittleEndianWithAFixedLayout) {
    const auto bytes = Encode(0x01020304, Notice{0xAABBCCDD, 0x401});
    ASSERT_EQ(bytes.size(), kHeaderBytes + 8);
    const std::vector<std::uint8_t> header = {'Q', 'D', 'H', 'W', 1, 0, 6, 0,
                                              4,   3,   2,   1,   0, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 16), header);
    EXPECT_EQ(LoadLe32(bytes.data() + 16), 0xAABBCCDDu);
}

TEST(HostProtocol, AnythingButOneWholeMessageIsRefused) {
    const std::vector<std::uint8_t> good = Encode(1, Reply{1, 2, 0, 0, 0, "why"});
    const auto with = [&](std::size_t at, std::uint8_t value) {
        auto bytes = good;
        bytes[at] = value;
        return bytes;
    };
    auto longer = good;
    longer.push_back(0);
    auto longTail = good;
    StoreLe32(longTail.data() + 12, kMaxTailBytes + 1);
    auto noticeWithTail = Encode(1, Notice{1, 2});
    noticeWithTail.push_back('x');
    StoreLe32(noticeWithTail.data() + 12, 1);
    auto badOperation = Encode(1, Call{});
    StoreLe32(badOperation.data() + kHeaderBytes, 99);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        DecodeError error;
    } cases[] = {
        {"empty", {}, DecodeError::Short},
        {"a header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 15),
         DecodeError::Short},
        {"the tail cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1),
         DecodeError::Short},
        {"a byte too many", longer, DecodeError::Long},
        {"another magic", with(0, 'X'), DecodeError::BadMagic},
        {"another version", with(4, 2), DecodeError::BadVersion},
        {"an unknown type", with(6, 77), DecodeError::BadType},
        {"type 0", with(6, 0), DecodeError::BadType},
        {"a tail over the limit", longTail, DecodeError::TailTooLong},
        {"a tail on a message without texts", noticeWithTail, DecodeError::TailTooLong},
        {"an unknown operation", badOperation, DecodeError::BadOperation},
    };
    for (const auto& c : cases) {
        Message m;
        EXPECT_EQ(Decode(c.bytes, m), c.error) << c.what;
    }
    // Every prefix of a valid message is refused, never read past.
    for (std::size_t n = 0; n < good.size(); ++n) {
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        Message m;
        EXPECT_NE(Decode(cut, m), DecodeError::None) << n;
    }
}

TEST(HostProtocol, TextsAreCutToTheTailLimit) {
    Reply reply;
    reply.text = std::string(kMaxTailBytes + 100, 'x');
    const auto bytes = Encode(0, reply);
    EXPECT_LE(bytes.size(), kMaxMessageBytes);
    Message m;
    ASSERT_EQ(Decode(bytes, m), DecodeError::None);
    EXPECT_EQ(m.reply.text.size(), kMaxTailBytes);
}

} // namespace
} // namespace quillet::devmgr::wire
