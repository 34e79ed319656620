#include "cli/packet_formatter.h"

#include "cli/fields/field_formatters.h"
#include "cli/row_formatter.h"

namespace quillet::cli {

std::unique_ptr<PacketFormatter> MakePacketFormatter(const CliOptions& o, std::string* error) {
    switch (o.format) {
    case OutputFormat::Rows:
        return std::make_unique<RowFormatter>(o);
    case OutputFormat::Json:
        return std::make_unique<JsonFormatter>(o.nano);
    case OutputFormat::Fields:
    case OutputFormat::Csv: {
        std::vector<FieldId> chosen;
        for (const std::string& name : o.fields) {
            const auto id = FieldNamed(name);
            if (!id) {
                *error = "no field is named \"" + name + "\" (--list-fields lists them)";
                return nullptr;
            }
            chosen.push_back(*id);
        }
        if (chosen.empty())
            chosen = DefaultCsvFields();
        return std::make_unique<FieldListFormatter>(std::move(chosen),
                                                    o.format == OutputFormat::Csv, o.nano);
    }
    }
    return nullptr;
}

} // namespace quillet::cli
