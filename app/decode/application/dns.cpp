#include "app/decode/application/dns.h"

#include <cstring>

namespace quillet {
namespace {

constexpr std::size_t kMaxWireName = 255;
// Each label takes two wire bytes at least, its length and one character.
constexpr std::size_t kMaxLabels = (kMaxWireName - 1) / 2;
constexpr std::size_t kRecordFixedLength = 10; // type, class, TTL, data length
constexpr std::uint16_t kMdnsClassBit = 0x8000;

constexpr char kHexDigits[] = "0123456789abcdef";

// Appends one label to the name's text; a "." inside a label and every byte
// outside printable ASCII are escaped, so the text reads back as one name.
// 255 wire bytes escape to at most 1020 characters, so this always fits.
void AppendLabel(DnsName& name, const std::uint8_t* label, std::size_t count) {
    char* out = name.text + name.length;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = label[i];
        if (b == '.' || b == '\\') {
            *out++ = '\\';
            *out++ = static_cast<char>(b);
        } else if (b < 0x21 || b > 0x7e) {
            *out++ = '\\';
            *out++ = 'x';
            *out++ = kHexDigits[b >> 4];
            *out++ = kHexDigits[b & 0xf];
        } else {
            *out++ = static_cast<char>(b);
        }
    }
    name.length = static_cast<std::uint16_t>(out - name.text);
}

struct TypeName {
    std::uint16_t type;
    std::string_view name;
};

constexpr TypeName kTypeNames[] = {
    {1, "A"},      {2, "NS"},     {5, "CNAME"},  {6, "SOA"},    {12, "PTR"},    {13, "HINFO"},
    {15, "MX"},    {16, "TXT"},   {28, "AAAA"},  {33, "SRV"},   {35, "NAPTR"},  {39, "DNAME"},
    {41, "OPT"},   {43, "DS"},    {46, "RRSIG"}, {47, "NSEC"},  {48, "DNSKEY"}, {50, "NSEC3"},
    {64, "SVCB"},  {65, "HTTPS"}, {99, "SPF"},   {249, "TKEY"}, {250, "TSIG"},  {251, "IXFR"},
    {252, "AXFR"}, {255, "ANY"},  {257, "CAA"},
};

enum : std::uint16_t {
    TypeA = 1,
    TypeNs = 2,
    TypeCname = 5,
    TypeSoa = 6,
    TypePtr = 12,
    TypeMx = 15,
    TypeTxt = 16,
    TypeAaaa = 28,
    TypeSrv = 33,
    TypeDname = 39,
    TypeOpt = 41,
};

// The name inside record data at `offset`, or the reason it could not be read.
void AppendDataName(app_detail::TextSink& out, ByteView message, std::size_t offset) {
    DnsName name;
    std::size_t next = 0;
    if (ReadDnsName(message, offset, name, next) == DnsNameStatus::Complete)
        out.Add(name.View());
    else
        out.Add("[bad name]");
}

} // namespace

DnsNameStatus ReadDnsName(ByteView message, std::size_t offset, DnsName& name, std::size_t& next) {
    name.length = 0;
    // The whole name is walked before any text is made: a name that cannot
    // be read (most often a payload that is no DNS at all) costs no text.
    std::uint32_t labels[kMaxLabels]; // the offset of each label's length byte
    std::size_t labelCount = 0;
    std::size_t pos = offset;
    std::size_t wire = 1; // the root label's length byte
    bool jumped = false;
    auto finish = [&name](DnsNameStatus status) {
        name.status = status;
        return status;
    };
    for (;;) {
        std::optional<std::uint8_t> length = message.U8(pos);
        if (!length)
            return finish(DnsNameStatus::Cut);
        if ((*length & 0xc0) == 0xc0) {
            std::optional<std::uint16_t> pointer = message.Be16(pos);
            if (!pointer)
                return finish(DnsNameStatus::Cut);
            std::size_t target = *pointer & 0x3fff;
            // Only pointers back to an earlier byte: together with the 255-byte
            // limit on the name this ends every walk.
            if (target >= pos)
                return finish(DnsNameStatus::Loop);
            if (!jumped)
                next = pos + 2;
            jumped = true;
            pos = target;
            continue;
        }
        if ((*length & 0xc0) != 0)
            return finish(DnsNameStatus::BadLabel);
        if (*length == 0) {
            if (!jumped)
                next = pos + 1;
            break;
        }
        wire += 1u + *length;
        if (wire > kMaxWireName)
            return finish(DnsNameStatus::TooLong);
        if (!message.Has(pos + 1, *length))
            return finish(DnsNameStatus::Cut);
        labels[labelCount++] = static_cast<std::uint32_t>(pos);
        pos += 1u + *length;
    }
    if (labelCount == 0) {
        std::memcpy(name.text, "<root>", 6);
        name.length = 6;
    }
    for (std::size_t i = 0; i < labelCount; ++i) {
        if (i != 0)
            name.text[name.length++] = '.';
        const std::uint8_t* label = message.data() + labels[i];
        AppendLabel(name, label + 1, label[0]);
    }
    return finish(DnsNameStatus::Complete);
}

bool ParseDns(ByteView message, DnsFlavour flavour, DnsMessage& out) {
    if (!message.Has(0, kDnsHeaderLength))
        return false;
    const std::uint8_t* p = message.data();
    out.flavour = flavour;
    out.status = AppStatus::Complete;
    out.problemOffset = 0;
    out.nameProblem = DnsNameStatus::Complete;
    out.id = LoadBe16(p);
    out.flags = LoadBe16(p + 2);
    out.response = (out.flags & 0x8000) != 0;
    out.opcode = static_cast<std::uint8_t>((out.flags >> 11) & 0xf);
    out.rcode = static_cast<std::uint8_t>(out.flags & 0xf);
    out.questionCount = LoadBe16(p + 4);
    out.answerCount = LoadBe16(p + 6);
    out.authorityCount = LoadBe16(p + 8);
    out.additionalCount = LoadBe16(p + 10);
    out.hasQuestion = false;
    out.questionName.length = 0;
    out.questionName.status = DnsNameStatus::Complete;
    out.questionType = 0;
    out.questionClass = 0;
    out.recordsOffset = 0;

    std::size_t offset = kDnsHeaderLength;
    DnsName scratch;
    for (std::uint32_t i = 0; i < out.questionCount; ++i) {
        DnsName& name = i == 0 ? out.questionName : scratch;
        std::size_t next = 0;
        DnsNameStatus status = ReadDnsName(message, offset, name, next);
        if (status != DnsNameStatus::Complete) {
            out.status = status == DnsNameStatus::Cut ? AppStatus::Cut : AppStatus::Malformed;
            out.problemOffset = static_cast<std::uint32_t>(offset);
            out.nameProblem = status;
            return true;
        }
        if (!message.Has(next, 4)) {
            out.status = AppStatus::Cut;
            out.problemOffset = static_cast<std::uint32_t>(next);
            return true;
        }
        if (i == 0) {
            out.hasQuestion = true;
            out.questionType = LoadBe16(p + next);
            out.questionClass = LoadBe16(p + next + 2);
        }
        offset = next + 4;
    }
    out.recordsOffset = static_cast<std::uint32_t>(offset);
    return true;
}

DnsRecordCursor::DnsRecordCursor(ByteView message, const DnsMessage& parsed)
    : message_(message),
      offset_(parsed.recordsOffset), remaining_{parsed.answerCount, parsed.authorityCount,
                                                parsed.additionalCount} {
    if (parsed.recordsOffset == 0)
        remaining_[0] = remaining_[1] = remaining_[2] = 0;
}

bool DnsRecordCursor::Next(DnsRecord& record) {
    if (status_ != AppStatus::Complete)
        return false;
    int section = 0;
    while (section < 3 && remaining_[section] == 0)
        ++section;
    if (section == 3)
        return false;
    std::size_t next = 0;
    DnsNameStatus nameStatus = ReadDnsName(message_, offset_, record.name, next);
    if (nameStatus != DnsNameStatus::Complete) {
        status_ = nameStatus == DnsNameStatus::Cut ? AppStatus::Cut : AppStatus::Malformed;
        problemOffset_ = static_cast<std::uint32_t>(offset_);
        nameProblem_ = nameStatus;
        return false;
    }
    if (!message_.Has(next, kRecordFixedLength)) {
        status_ = AppStatus::Cut;
        problemOffset_ = static_cast<std::uint32_t>(next);
        return false;
    }
    const std::uint8_t* p = message_.data() + next;
    std::uint16_t dataLength = LoadBe16(p + 8);
    std::size_t dataOffset = next + kRecordFixedLength;
    if (!message_.Has(dataOffset, dataLength)) {
        status_ = AppStatus::Cut;
        problemOffset_ = static_cast<std::uint32_t>(dataOffset);
        return false;
    }
    record.section = static_cast<DnsSection>(section);
    record.type = LoadBe16(p);
    record.recordClass = LoadBe16(p + 2);
    record.ttl = LoadBe32(p + 4);
    record.dataOffset = static_cast<std::uint32_t>(dataOffset);
    record.data = ByteView(message_.data() + dataOffset, dataLength);
    offset_ = dataOffset + dataLength;
    --remaining_[section];
    return true;
}

std::string_view DnsTypeName(std::uint16_t type) {
    for (const TypeName& t : kTypeNames)
        if (t.type == type)
            return t.name;
    return {};
}

void AppendDnsType(app_detail::TextSink& out, std::uint16_t type) {
    std::string_view name = DnsTypeName(type);
    if (name.empty())
        out.Add("TYPE").Decimal(type);
    else
        out.Add(name);
}

void AppendDnsClass(app_detail::TextSink& out, std::uint16_t recordClass) {
    switch (recordClass & ~kMdnsClassBit) {
    case 1:
        out.Add("IN");
        break;
    case 3:
        out.Add("CH");
        break;
    case 4:
        out.Add("HS");
        break;
    case 254:
        out.Add("NONE");
        break;
    case 255:
        out.Add("ANY");
        break;
    default:
        out.Add("CLASS").Decimal(recordClass & ~kMdnsClassBit);
        break;
    }
}

std::string_view DnsRcodeName(std::uint8_t rcode) {
    static constexpr std::string_view kNames[] = {"NoError", "FormErr", "ServFail", "NXDomain",
                                                  "NotImp",  "Refused", "YXDomain", "YXRRSet",
                                                  "NXRRSet", "NotAuth", "NotZone"};
    return rcode < std::size(kNames) ? kNames[rcode] : std::string_view("Unassigned");
}

std::string_view DnsOpcodeName(std::uint8_t opcode) {
    switch (opcode) {
    case 0:
        return "Query";
    case 1:
        return "IQuery";
    case 2:
        return "Status";
    case 4:
        return "Notify";
    case 5:
        return "Update";
    case 6:
        return "DSO";
    default:
        return "Unassigned";
    }
}

std::string_view DnsOpcodeInfoName(std::uint8_t opcode) {
    switch (opcode) {
    case 0:
        return "query";
    case 1:
        return "iquery";
    case 2:
        return "status";
    case 4:
        return "notify";
    case 5:
        return "update";
    case 6:
        return "dso";
    default:
        return "unassigned";
    }
}

void AppendDnsRecordData(app_detail::TextSink& out, ByteView message, const DnsRecord& record) {
    const ByteView& d = record.data;
    switch (record.type) {
    case TypeA:
        if (d.size() == 4) {
            out.IPv4(d.data());
            return;
        }
        break;
    case TypeAaaa:
        if (d.size() == 16) {
            out.IPv6(d.data());
            return;
        }
        break;
    case TypeNs:
    case TypeCname:
    case TypePtr:
    case TypeDname:
        if (d.size() != 0) {
            AppendDataName(out, message, record.dataOffset);
            return;
        }
        break;
    case TypeMx:
        if (d.size() > 2) {
            out.Decimal(LoadBe16(d.data())).Add(' ');
            AppendDataName(out, message, record.dataOffset + 2);
            return;
        }
        break;
    case TypeSrv:
        if (d.size() > 6) {
            out.Add("priority ").Decimal(LoadBe16(d.data()));
            out.Add(" weight ").Decimal(LoadBe16(d.data() + 2));
            out.Add(" port ").Decimal(LoadBe16(d.data() + 4)).Add(' ');
            AppendDataName(out, message, record.dataOffset + 6);
            return;
        }
        break;
    case TypeSoa:
        if (d.size() != 0) {
            AppendDataName(out, message, record.dataOffset);
            return;
        }
        break;
    case TypeTxt: {
        // Character strings, each a length byte and that many bytes.
        std::size_t i = 0;
        bool first = true;
        while (i < d.size()) {
            std::size_t n = d.data()[i];
            if (!d.Has(i + 1, n)) {
                out.Add(first ? "" : " ").Add("[bad string]");
                return;
            }
            out.Add(first ? "\"" : " \"").Escaped(d.data() + i + 1, n).Add('"');
            first = false;
            i += 1 + n;
        }
        return;
    }
    case TypeOpt:
        // The class is the sender's UDP payload size; the TTL holds the
        // extended rcode, the version and the flags.
        out.Add("udp payload ").Decimal(record.recordClass);
        out.Add(" version ").Decimal((record.ttl >> 16) & 0xff);
        if ((record.ttl & 0x8000) != 0)
            out.Add(" DO");
        return;
    default:
        break;
    }
    out.Decimal(d.size()).Add(d.size() == 1 ? " byte" : " bytes");
}

} // namespace quillet
