#pragma once

// The texts of a parsed DNS message: its Info line and its detail section.

#include "app/decode/application/dns.h"
#include "app/decode/application/text_builder.h"
#include "app/decode/detail_lines.h"

#include <cstddef>

namespace quillet {

// The room of each line of the section and of the Info line: long enough
// for the longest escaped name with its fields around it.
inline constexpr std::size_t kDnsLineCapacity = kDnsNameTextCapacity + 160;

// "DNS", "mDNS" or "LLMNR".
std::string_view DnsFlavourLabel(DnsFlavour flavour);

// "DNS query A example.org", "mDNS response PTR _ipp._tcp.local",
// "DNS response A nx.example.org NXDomain", "DNS update SOA example.org".
// A message without questions (an mDNS announcement) is named by its first
// record, read from `message`.
void AppendDnsInfo(ByteView message, const DnsMessage& dns, app_detail::TextSink& info);

// The section: header fields, the first question, then every record that
// can be read; a cut or malformed message ends with a line that says where.
// `lengthPrefix` is the two-byte length that precedes a message over TCP
// (negative: none).
void AppendDnsDetails(ByteView message, const DnsMessage& dns, int lengthPrefix,
                      DetailLines& lines);

} // namespace quillet
