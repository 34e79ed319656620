#include "hostwire/host_protocol.h"

#include "base/bytes.h"

namespace quillet::devmgr::wire {
namespace {

constexpr std::size_t kHelloBody = 4;
constexpr std::size_t kHelloReplyBody = 8;
constexpr std::size_t kAddLaneBody = 4;
constexpr std::size_t kCallBody = 32;
constexpr std::size_t kReplyBody = 20;
constexpr std::size_t kNoticeBody = 8;

std::vector<std::uint8_t> Start(MessageType type, std::uint32_t sequence, std::string_view tail) {
    const std::size_t body = *BodySize(type);
    std::vector<std::uint8_t> bytes(kHeaderBytes + body + tail.size(), 0);
    StoreLe32(bytes.data(), kMagic);
    StoreLe16(bytes.data() + 4, kProtocolVersion);
    StoreLe16(bytes.data() + 6, static_cast<std::uint16_t>(type));
    StoreLe32(bytes.data() + 8, sequence);
    StoreLe32(bytes.data() + 12, static_cast<std::uint32_t>(tail.size()));
    for (std::size_t i = 0; i < tail.size(); ++i)
        bytes[kHeaderBytes + body + i] = static_cast<std::uint8_t>(tail[i]);
    return bytes;
}

void PutWords(std::vector<std::uint8_t>& bytes, std::initializer_list<std::uint32_t> words) {
    std::size_t at = kHeaderBytes;
    for (std::uint32_t w : words) {
        StoreLe32(bytes.data() + at, w);
        at += 4;
    }
}

bool KnownOperation(std::uint32_t op) {
    return op >= static_cast<std::uint32_t>(Operation::Load) &&
           op <= static_cast<std::uint32_t>(Operation::MapRing);
}

} // namespace

std::optional<std::size_t> BodySize(MessageType type) {
    switch (type) {
    case MessageType::Hello:
        return kHelloBody;
    case MessageType::HelloReply:
        return kHelloReplyBody;
    case MessageType::AddLane:
        return kAddLaneBody;
    case MessageType::Call:
        return kCallBody;
    case MessageType::Reply:
        return kReplyBody;
    case MessageType::Notice:
        return kNoticeBody;
    }
    return std::nullopt;
}

std::string_view TailText(std::string_view text) {
    return text.substr(0, kMaxTailBytes);
}

DecodeError Decode(std::span<const std::uint8_t> packet, Message& out) {
    if (packet.size() < kHeaderBytes)
        return DecodeError::Short;
    const std::uint8_t* p = packet.data();
    if (LoadLe32(p) != kMagic)
        return DecodeError::BadMagic;
    if (LoadLe16(p + 4) != kProtocolVersion)
        return DecodeError::BadVersion;
    const auto type = static_cast<MessageType>(LoadLe16(p + 6));
    const auto body = BodySize(type);
    if (!body)
        return DecodeError::BadType;
    const std::uint32_t tail = LoadLe32(p + 12);
    // AddLane and Notice carry no text.
    const bool texts = type == MessageType::Hello || type == MessageType::HelloReply ||
                       type == MessageType::Call || type == MessageType::Reply;
    if (tail > (texts ? kMaxTailBytes : 0))
        return DecodeError::TailTooLong;
    const std::size_t whole = kHeaderBytes + *body + tail;
    if (packet.size() < whole)
        return DecodeError::Short;
    if (packet.size() > whole)
        return DecodeError::Long;

    out = Message{};
    out.header = {type, LoadLe32(p + 8), tail};
    const std::uint8_t* b = p + kHeaderBytes;
    const auto word = [b](std::size_t i) { return LoadLe32(b + 4 * i); };
    const std::string text(reinterpret_cast<const char*>(b + *body), tail);
    switch (type) {
    case MessageType::Hello:
        out.hello = {word(0), text};
        break;
    case MessageType::HelloReply:
        out.helloReply = {word(0), word(1), text};
        break;
    case MessageType::AddLane:
        out.addLane.bulkBytes = word(0);
        break;
    case MessageType::Call:
        if (!KnownOperation(word(0)))
            return DecodeError::BadOperation;
        out.call = {static_cast<Operation>(word(0)),
                    word(1),
                    word(2),
                    word(3),
                    word(4),
                    word(5),
                    word(6),
                    word(7),
                    text};
        break;
    case MessageType::Reply:
        out.reply = {word(0), word(1), word(2), word(3), word(4), text};
        break;
    case MessageType::Notice:
        out.notice = {word(0), word(1)};
        break;
    }
    return DecodeError::None;
}

std::vector<std::uint8_t> Encode(std::uint32_t sequence, const Hello& m) {
    auto bytes = Start(MessageType::Hello, sequence, TailText(m.program));
    PutWords(bytes, {m.clientVersion});
    return bytes;
}

std::vector<std::uint8_t> Encode(std::uint32_t sequence, const HelloReply& m) {
    auto bytes = Start(MessageType::HelloReply, sequence, TailText(m.text));
    PutWords(bytes, {m.status, m.hostPid});
    return bytes;
}

std::vector<std::uint8_t> Encode(std::uint32_t sequence, const AddLane& m) {
    auto bytes = Start(MessageType::AddLane, sequence, {});
    PutWords(bytes, {m.bulkBytes});
    return bytes;
}

std::vector<std::uint8_t> Encode(std::uint32_t sequence, const Call& m) {
    auto bytes = Start(MessageType::Call, sequence, TailText(m.tail));
    PutWords(bytes, {static_cast<std::uint32_t>(m.operation), m.a, m.b, m.c, m.d, m.e, m.f, m.g});
    return bytes;
}

std::vector<std::uint8_t> Encode(std::uint32_t sequence, const Reply& m) {
    auto bytes = Start(MessageType::Reply, sequence, TailText(m.text));
    PutWords(bytes, {m.result, m.count, m.flags, m.lastError, m.outBytes});
    return bytes;
}

std::vector<std::uint8_t> Encode(std::uint32_t sequence, const Notice& m) {
    auto bytes = Start(MessageType::Notice, sequence, {});
    PutWords(bytes, {m.window, m.message});
    return bytes;
}

} // namespace quillet::devmgr::wire
