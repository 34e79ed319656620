#pragma once

// What each packet becomes on standard output: a row of text (with its
// details and dumps), a JSON object, or a line of chosen fields.

#include "cli/cli_options.h"
#include "cli/shown_packet.h"

#include <memory>
#include <string>

namespace quillet::cli {

class PacketFormatter {
public:
    virtual ~PacketFormatter() = default;
    // What comes before the first packet (a CSV header line); nothing by default.
    virtual void AppendStart(std::string& out) { (void)out; }
    virtual void Append(std::string& out, const ShownPacket& packet) = 0;
    // The list row's texts are used (FormatPacketRow has to run).
    [[nodiscard]] virtual bool NeedsRowTexts() const { return true; }
};

// The formatter the options ask for; null with `*error` set when a field
// name is unknown.
std::unique_ptr<PacketFormatter> MakePacketFormatter(const CliOptions& options, std::string* error);

} // namespace quillet::cli
