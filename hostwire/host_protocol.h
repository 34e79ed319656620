#pragma once

// The wire protocol between a device manager client and the driver host
// (quillet-devhost), over Unix-domain SOCK_SEQPACKET sockets: one message a
// packet, every field little-endian, nothing cast from bytes.
//
//   header, 16 bytes:
//     0  u32  magic 0x57484451 ("QDHW")
//     4  u16  version (kProtocolVersion)
//     6  u16  type (MessageType)
//     8  u32  sequence: chosen by the client, echoed in the reply
//    12  u32  tail length: bytes after the body, at most kMaxTailBytes
//   body: a fixed size for each type (BodySize)
//   tail: texts (UTF-8, no terminator unless said)
//
// A client connects to the host's socket (the primary connection), sends
// Hello and reads HelloReply. For calls it opens lanes: it makes a socket
// pair and a memory file (memfd) of kLaneBulkBytes and sends AddLane with
// both descriptors (SCM_RIGHTS) on the primary connection. Each lane carries
// one Call at a time and its Reply; the call's input bytes stand at the start
// of the lane's memory file and its output bytes are left there, so records
// never cross the socket. A lane whose memory file is kLaneDoorbellBytes
// longer (its AddLane says so) takes its calls and replies through that
// block instead of its socket (lane_doorbell.h). The host ends everything a
// client left open when its primary connection drops. The host sends Notice on the primary
// connection when a window the client named is to get a message.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::devmgr::wire {

inline constexpr std::uint32_t kMagic = 0x57484451;
inline constexpr std::uint16_t kProtocolVersion = 1;
inline constexpr std::size_t kHeaderBytes = 16;
inline constexpr std::uint32_t kMaxTailBytes = 1024;
inline constexpr std::size_t kMaxMessageBytes = 2048;
// The memory file of a lane: the largest input or output of one call.
inline constexpr std::uint32_t kLaneBulkBytes = 256 * 1024;
// The doorbell block after a lane's bulk bytes, when the lane has one:
//     0  u32  call word: the ticket of the last call posted (a futex)
//     4  u32  call length
//    64  u32  reply word: the ticket of the last call answered (a futex)
//    68  u32  reply length
//    72  u32  closed: nonzero once the host ended the lane
//   128       the call message, as on a socket (at most kMaxMessageBytes)
//  2176       the reply message, likewise
// The words are in the machine's own order: futexes of one machine.
inline constexpr std::uint32_t kLaneDoorbellBytes = 8192;

enum class MessageType : std::uint16_t {
    Hello = 1,      // client -> host
    HelloReply = 2, // host -> client
    AddLane = 3,    // client -> host, with the lane socket and its memory file
    Call = 4,       // client -> host, on a lane
    Reply = 5,      // host -> client, on a lane
    Notice = 6,     // host -> client, primary connection
};

// The operations of a Call, one for each entry point of a loaded driver.
enum class Operation : std::uint32_t {
    Load = 1,      // tail: library file name, NUL, entry point prefix
    Init = 2,      // a: driver; b: kInitHoldsEvent when the client holds the event
    Deinit = 3,    // a: driver; b: device context
    Open = 4,      // a: driver; b: device context; c: access; d: share
    Close = 5,     // a: driver; b: file
    IoControl = 6, // a: driver; b: file; c: code; d: input length; e: output length; f: flags;
                   // g: the caller's count before the call
    Read = 7,      // a: driver; b: file; e: count
    Write = 8,     // a: driver; b: file; d: count
    PowerUp = 9,   // a: driver; b: device context
    PowerDown = 10,
    // a: driver; b: file. For the binding's holder alone: the binding's
    // record ring (abi/shared_ring.h) to read in the client's own process.
    // The reply says kReplyFilesFollow when the ring's two files come: on a
    // lane with a doorbell in a Reply of the same sequence on the lane's
    // socket, sent before the doorbell's reply; on a socket lane with the
    // reply itself.
    MapRing = 11,
};

// Call flags (word f of IoControl).
inline constexpr std::uint32_t kCallHasInput = 1;   // the caller gave an input buffer
inline constexpr std::uint32_t kCallHasOutput = 2;  // the caller gave an output buffer
inline constexpr std::uint32_t kCallWantsCount = 4; // the caller gave a count address
// Init word b.
inline constexpr std::uint32_t kInitHoldsEvent = 1;
// Reply flags.
inline constexpr std::uint32_t kReplyCountStored = 1;
inline constexpr std::uint32_t kReplyFilesFollow = 2;

struct Header {
    MessageType type = MessageType::Hello;
    std::uint32_t sequence = 0;
    std::uint32_t tailLength = 0;
};

struct Hello {
    std::uint32_t clientVersion = kProtocolVersion;
    // Tail: the client's program name, for the host's messages where the
    // host may not look at the client's process ("" for none).
    std::string program;
};

struct HelloReply {
    std::uint32_t status = 0; // 0: served; else the error code (5: not allowed)
    std::uint32_t hostPid = 0;
    // Tail: on refusal the reason; when served, the named event the host's
    // driver needs its client to hold ("" for none).
    std::string text;
};

struct AddLane {
    // kLaneBulkBytes, or kLaneBulkBytes + kLaneDoorbellBytes for a lane with
    // a doorbell.
    std::uint32_t bulkBytes = kLaneBulkBytes;
};

struct Call {
    Operation operation = Operation::Load;
    std::uint32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0;
    std::string tail;
};

struct Reply {
    std::uint32_t result = 0;
    std::uint32_t count = 0;
    std::uint32_t flags = 0;
    std::uint32_t lastError = 0;
    std::uint32_t outBytes = 0; // output bytes left at the start of the memory file
    std::string text;           // why the call failed, when the host knows
};

struct Notice {
    std::uint32_t window = 0;
    std::uint32_t message = 0;
};

// The body size of a message type; nullopt for an unknown type.
[[nodiscard]] std::optional<std::size_t> BodySize(MessageType type);

// One decoded message. Exactly one of the bodies matches header.type.
struct Message {
    Header header;
    Hello hello;
    HelloReply helloReply;
    AddLane addLane;
    Call call;
    Reply reply;
    Notice notice;
};

enum class DecodeError {
    None,
    Short, // fewer bytes than a header, or than header + body + tail
    Long,  // bytes beyond header + body + tail
    BadMagic,
    BadVersion,
    BadType,
    TailTooLong, // over the limit, or any tail on a message without texts
    BadOperation,
};

// Decodes one whole packet. Never reads outside `packet`.
[[nodiscard]] DecodeError Decode(std::span<const std::uint8_t> packet, Message& out);

[[nodiscard]] std::vector<std::uint8_t> Encode(std::uint32_t sequence, const Hello& m);
[[nodiscard]] std::vector<std::uint8_t> Encode(std::uint32_t sequence, const HelloReply& m);
[[nodiscard]] std::vector<std::uint8_t> Encode(std::uint32_t sequence, const AddLane& m);
[[nodiscard]] std::vector<std::uint8_t> Encode(std::uint32_t sequence, const Call& m);
[[nodiscard]] std::vector<std::uint8_t> Encode(std::uint32_t sequence, const Reply& m);
[[nodiscard]] std::vector<std::uint8_t> Encode(std::uint32_t sequence, const Notice& m);

// A text cut to the tail's limit.
[[nodiscard]] std::string_view TailText(std::string_view text);

} // namespace quillet::devmgr::wire
