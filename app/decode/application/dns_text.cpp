#include "app/decode/application/dns_text.h"

namespace quillet {
namespace {

using app_detail::FixedLine;
using app_detail::TextSink;

using Line = FixedLine<kDnsLineCapacity>;

constexpr std::uint16_t kTypeOpt = 41;

std::string_view NameProblemText(DnsNameStatus status) {
    switch (status) {
    case DnsNameStatus::Loop:
        return "a name's compression pointer does not point back";
    case DnsNameStatus::BadLabel:
        return "a name has a label of unknown type";
    case DnsNameStatus::TooLong:
        return "a name is longer than 255 bytes";
    case DnsNameStatus::Complete:
    case DnsNameStatus::Cut:
        break;
    }
    return "a field contradicts the message";
}

// The reason a message could not be read to its end, as a detail line.
void AppendProblem(DetailLines& lines, AppStatus status, std::uint32_t offset,
                   DnsNameStatus nameProblem) {
    Line line;
    if (status == AppStatus::Cut)
        line.Add("   Truncated: the message is cut at byte ").Decimal(offset);
    else
        line.Add("   Malformed: ")
            .Add(NameProblemText(nameProblem))
            .Add(" (byte ")
            .Decimal(offset)
            .Add(")");
    lines.Append(line.View());
}

void AppendFlagNames(TextSink& out, const DnsMessage& dns) {
    out.Add(dns.response ? "response" : "query");
    struct Flag {
        std::uint16_t bit;
        std::string_view name;
    };
    constexpr Flag kDnsFlags[] = {{0x0400, "AA"}, {0x0200, "TC"}, {0x0100, "RD"},
                                  {0x0080, "RA"}, {0x0020, "AD"}, {0x0010, "CD"}};
    // LLMNR keeps the header's shape with its own flags: conflict, truncation, tentative.
    constexpr Flag kLlmnrFlags[] = {{0x0400, "C"}, {0x0200, "TC"}, {0x0100, "T"}};
    auto add = [&out, &dns](const auto& flags) {
        for (const Flag& f : flags)
            if ((dns.flags & f.bit) != 0)
                out.Add(", ").Add(f.name);
    };
    if (dns.flavour == DnsFlavour::Llmnr)
        add(kLlmnrFlags);
    else
        add(kDnsFlags);
}

void AppendTypeAndClass(TextSink& out, std::uint16_t type, std::uint16_t recordClass) {
    out.Add(' ');
    AppendDnsType(out, type);
    out.Add(" (").Decimal(type).Add(") ");
    AppendDnsClass(out, recordClass);
}

std::string_view SectionLabel(DnsSection section) {
    switch (section) {
    case DnsSection::Authority:
        return "   Authority: ";
    case DnsSection::Additional:
        return "   Additional: ";
    case DnsSection::Answer:
        break;
    }
    return "   Answer: ";
}

} // namespace

std::string_view DnsFlavourLabel(DnsFlavour flavour) {
    switch (flavour) {
    case DnsFlavour::Mdns:
        return "mDNS";
    case DnsFlavour::Llmnr:
        return "LLMNR";
    case DnsFlavour::Dns:
        break;
    }
    return "DNS";
}

void AppendDnsInfo(ByteView message, const DnsMessage& dns, TextSink& line) {
    line.Add(DnsFlavourLabel(dns.flavour)).Add(' ');
    if (dns.opcode != 0) {
        // The opcode in lower case, as "query" and "response" are.
        line.Add(DnsOpcodeInfoName(dns.opcode));
        line.Add(dns.response ? " response" : "");
    } else
        line.Add(dns.response ? "response" : "query");
    bool cut = dns.status == AppStatus::Cut && !dns.hasQuestion;
    if (dns.hasQuestion) {
        line.Add(' ');
        AppendDnsType(line, dns.questionType);
        line.Add(' ').Add(dns.questionName.View());
    } else if (dns.questionCount == 0 && dns.status == AppStatus::Complete) {
        // An mDNS announcement asks nothing: its first record says what it is about.
        DnsRecordCursor cursor(message, dns);
        DnsRecord record;
        if (cursor.Next(record)) {
            line.Add(' ');
            AppendDnsType(line, record.type);
            line.Add(' ').Add(record.name.View());
        } else {
            cut = cursor.Status() == AppStatus::Cut;
        }
    }
    if (dns.response && dns.rcode != 0)
        line.Add(' ').Add(DnsRcodeName(dns.rcode));
    if (cut)
        line.Add(" [truncated]");
    else if (dns.status == AppStatus::Malformed)
        line.Add(" [malformed]");
}

void AppendDnsDetails(ByteView message, const DnsMessage& dns, int lengthPrefix,
                      DetailLines& lines) {
    Line line;
    line.Add(DnsFlavourLabel(dns.flavour)).Add(" Message:");
    lines.Append(line.View());
    if (lengthPrefix >= 0) {
        line.Clear();
        line.Add("   Length: ").Decimal(static_cast<std::uint32_t>(lengthPrefix));
        lines.Append(line.View());
    }
    line.Clear();
    line.Add("   Id: 0x").Hex(dns.id, 4);
    lines.Append(line.View());
    line.Clear();
    line.Add("   Flags: 0x").Hex(dns.flags, 4).Add(" (");
    AppendFlagNames(line, dns);
    line.Add(")");
    lines.Append(line.View());
    line.Clear();
    line.Add("   Opcode: ").Decimal(dns.opcode).Add(" (").Add(DnsOpcodeName(dns.opcode)).Add(")");
    lines.Append(line.View());
    line.Clear();
    line.Add("   Rcode: ").Decimal(dns.rcode).Add(" (").Add(DnsRcodeName(dns.rcode)).Add(")");
    lines.Append(line.View());
    line.Clear();
    line.Add("   Questions: ").Decimal(dns.questionCount);
    line.Add("   Answers: ").Decimal(dns.answerCount);
    line.Add("   Authority: ").Decimal(dns.authorityCount);
    line.Add("   Additional: ").Decimal(dns.additionalCount);
    lines.Append(line.View());

    if (dns.hasQuestion) {
        line.Clear();
        line.Add("   Query: ").Add(dns.questionName.View());
        AppendTypeAndClass(line, dns.questionType, dns.questionClass);
        if (dns.flavour == DnsFlavour::Mdns && (dns.questionClass & 0x8000) != 0)
            line.Add(" (unicast response asked)");
        lines.Append(line.View());
    }
    if (dns.status != AppStatus::Complete) {
        AppendProblem(lines, dns.status, dns.problemOffset, dns.nameProblem);
        return;
    }

    DnsRecordCursor cursor(message, dns);
    DnsRecord record;
    while (cursor.Next(record)) {
        line.Clear();
        line.Add(SectionLabel(record.section)).Add(record.name.View());
        if (record.type == kTypeOpt) {
            // OPT's class and TTL hold the payload size, version and flags: its data text.
            line.Add(" OPT (41) ");
        } else {
            AppendTypeAndClass(line, record.type, record.recordClass);
            line.Add(" ttl ").Decimal(record.ttl);
            if (dns.flavour == DnsFlavour::Mdns && (record.recordClass & 0x8000) != 0)
                line.Add(" cache-flush");
            line.Add(' ');
        }
        AppendDnsRecordData(line, message, record);
        lines.Append(line.View());
    }
    if (cursor.Status() != AppStatus::Complete)
        AppendProblem(lines, cursor.Status(), cursor.ProblemOffset(), cursor.NameProblem());
}

} // namespace quillet
