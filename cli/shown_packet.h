#pragma once

// One packet as the tool shows it, from a file or from the capture thread:
// its number, time, lengths, bytes and the list row's texts.

#include "base/link_kind.h"
#include "cli/time_stamp_text.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace quillet::cli {

struct ShownPacket {
    std::uint32_t number = 0; // the list's number, from 0
    PacketTime time;
    std::uint32_t wireLength = 0;
    LinkKind link = LinkKind::Ethernet;
    std::span<const std::uint8_t> captured; // the frame, as captured
    std::string_view summary;               // the row's column 1
    std::string_view addresses;             // the row's column 2
    std::string_view info;                  // the Info text, where there is one
};

} // namespace quillet::cli
