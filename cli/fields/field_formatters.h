#pragma once

// -T json: one flat JSON object per frame and line, a key per field found
// ({"frame.number":1,...,"ip.src":"192.0.2.1",...}); -T fields: the -e
// fields' values separated by tabs (an empty value for a field the frame
// lacks); -T csv: the same as comma-separated values after a header line.

#include "cli/fields/frame_fields.h"
#include "cli/packet_formatter.h"

#include <vector>

namespace quillet::cli {

class JsonFormatter final : public PacketFormatter {
public:
    explicit JsonFormatter(bool nano) : nano_(nano) {}
    void Append(std::string& out, const ShownPacket& packet) override;

private:
    bool nano_;
    FrameFields fields_;
};

class FieldListFormatter final : public PacketFormatter {
public:
    FieldListFormatter(std::vector<FieldId> chosen, bool csv, bool nano)
        : chosen_(std::move(chosen)), csv_(csv), nano_(nano) {}
    void AppendStart(std::string& out) override;
    void Append(std::string& out, const ShownPacket& packet) override;
    [[nodiscard]] bool NeedsRowTexts() const override;

private:
    std::vector<FieldId> chosen_;
    bool csv_;
    bool nano_;
    FrameFields fields_;
    std::string value_; // one value's text, before CSV quoting
};

// The fields -T csv shows without -e.
std::vector<FieldId> DefaultCsvFields();

// Appends `text` as a JSON string, quotes included: control characters
// escaped, bytes that are not UTF-8 replaced by U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

// A field's value as text, as -T fields shows it.
void AppendFieldText(std::string& out, const FrameFields& fields, FieldId id, bool nano);

} // namespace quillet::cli
