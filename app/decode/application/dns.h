#pragma once

// DNS messages (also multicast DNS and LLMNR, which share the format): the
// header, the first question, and a cursor over the resource records.
//
// Names are read with compression followed: a pointer must point back to an
// earlier byte of the message and a name holds at most 255 bytes on the wire,
// so every walk ends, whatever the message says.

#include "app/decode/application/app_status.h"
#include "app/decode/application/text_builder.h"
#include "base/bytes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillet {

enum class DnsFlavour : std::uint8_t { Dns, Mdns, Llmnr };

enum class DnsNameStatus : std::uint8_t {
    Complete,
    Cut,      // the name runs past the captured bytes
    Loop,     // a compression pointer that does not point back
    BadLabel, // a label type other than length or pointer
    TooLong,  // more than 255 bytes on the wire
};

// The longest wire name (255 bytes) as text with every byte escaped.
inline constexpr std::size_t kDnsNameTextCapacity = 1024;

struct DnsName {
    char text[kDnsNameTextCapacity]; // labels joined with "."; "<root>" for the root
    std::uint16_t length;
    DnsNameStatus status;
    [[nodiscard]] std::string_view View() const { return {text, length}; }
};

// Reads the name at `offset` of `message`. `next` receives the offset just
// after the name's own bytes (after its first pointer, if any), where the
// record's next field begins; it is set only when the name is Complete.
// The name's text is made only for a Complete name (it is empty otherwise).
DnsNameStatus ReadDnsName(ByteView message, std::size_t offset, DnsName& name, std::size_t& next);

inline constexpr std::size_t kDnsHeaderLength = 12;

struct DnsMessage {
    DnsFlavour flavour;
    AppStatus status;
    std::uint32_t problemOffset; // where the message is cut or malformed
    DnsNameStatus nameProblem;   // what went wrong, when a name was the problem
    std::uint16_t id;
    std::uint16_t flags;
    bool response;
    std::uint8_t opcode;
    std::uint8_t rcode;
    std::uint16_t questionCount;
    std::uint16_t answerCount;
    std::uint16_t authorityCount;
    std::uint16_t additionalCount;
    bool hasQuestion; // the first question's name, type and class were read
    DnsName questionName;
    std::uint16_t questionType;
    std::uint16_t questionClass;
    std::uint32_t recordsOffset; // the first record, when every question was walked (else 0)
};

// Fails when the 12-byte header is not captured; otherwise fills `out`, with
// the status saying how far the questions could be read.
bool ParseDns(ByteView message, DnsFlavour flavour, DnsMessage& out);

enum class DnsSection : std::uint8_t { Answer, Authority, Additional };

struct DnsRecord {
    DnsSection section;
    DnsName name;
    std::uint16_t type;
    std::uint16_t recordClass;
    std::uint32_t ttl;
    std::uint32_t dataOffset; // offset of the record data in the message
    ByteView data;            // the record data, all of it captured
};

// Walks the answer, authority and additional records of a parsed message, in
// order. Next() fails at the end of the sections or at the first record that
// cannot be read; status() then says which.
class DnsRecordCursor {
public:
    DnsRecordCursor(ByteView message, const DnsMessage& parsed);
    bool Next(DnsRecord& record);
    [[nodiscard]] AppStatus Status() const { return status_; }
    [[nodiscard]] std::uint32_t ProblemOffset() const { return problemOffset_; }
    [[nodiscard]] DnsNameStatus NameProblem() const { return nameProblem_; }

private:
    ByteView message_;
    std::size_t offset_;
    std::uint32_t remaining_[3];
    AppStatus status_ = AppStatus::Complete;
    std::uint32_t problemOffset_ = 0;
    DnsNameStatus nameProblem_ = DnsNameStatus::Complete;
};

// "A", "AAAA", ...; empty for a type without a name here.
std::string_view DnsTypeName(std::uint16_t type);
// The type's name, or "TYPE" and its number.
void AppendDnsType(app_detail::TextSink& out, std::uint16_t type);
// "IN", "CH", ...; or "CLASS" and its number (the mDNS top bit left out).
void AppendDnsClass(app_detail::TextSink& out, std::uint16_t recordClass);
std::string_view DnsRcodeName(std::uint8_t rcode);
std::string_view DnsOpcodeName(std::uint8_t opcode);
// The same name in lower case, as the Info line has it ("update", "notify").
std::string_view DnsOpcodeInfoName(std::uint8_t opcode);
// The record's data as text: addresses, names, numbers; the data's length
// for a type not shown.
void AppendDnsRecordData(app_detail::TextSink& out, ByteView message, const DnsRecord& record);

} // namespace quillet
