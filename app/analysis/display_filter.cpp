#include "app/analysis/display_filter.h"

#include "app/capture/capture_messages.h"
#include "app/capture/text_convert.h"
#include "app/filter/advanced_expression.h"
#include "quillutl/filter_compiler.h"

namespace quillet::analysis {
namespace {

std::vector<driver::FilterInstruction> DecodeProgram(const std::vector<std::uint8_t>& bytes) {
    std::vector<driver::FilterInstruction> out;
    out.reserve(bytes.size() / driver::kFilterInstructionSize);
    for (std::size_t at = 0; at + driver::kFilterInstructionSize <= bytes.size();
         at += driver::kFilterInstructionSize) {
        const std::uint8_t* p = bytes.data() + at;
        out.push_back(driver::FilterInstruction{LoadLe16(p), p[2], p[3], LoadLe32(p + 4)});
    }
    return out;
}

} // namespace

DisplayFilterOutcome DisplayFilter::Compile(std::u16string_view text, FilterSyntax syntax) {
    DisplayFilterOutcome outcome;
    if (syntax == FilterSyntax::Advanced) {
        filter::AdvancedOutcome advanced = filter::CompileAdvancedExpression(text);
        if (!advanced.ok()) {
            outcome.message = advanced.message;
            if (advanced.selection) {
                outcome.selection =
                    filter::SelectionRange{advanced.selection->start + advanced.leadingBlanks,
                                           advanced.selection->end + advanced.leadingBlanks};
            }
            return outcome;
        }
        outcome.libraryText = *advanced.text;
    } else {
        const std::u16string_view trimmed = filter::TrimFilterExpression(text);
        if (trimmed.empty()) {
            outcome.message = u"Please enter filter condition";
            return outcome;
        }
        outcome.libraryText = std::u16string(trimmed);
    }
    const std::string ansi = ToAnsi(outcome.libraryText);
    const quillutl::CompiledFilter compiled =
        quillutl::CompileFilterText(ansi.c_str(), quillutl::kLargestSnapshotLength);
    if (!compiled.ok) {
        outcome.message = capture_text::FilterErrorText(compiled.errorWord, compiled.message);
        if (outcome.message.empty())
            outcome.message = u"Syntax Error.";
        return outcome;
    }
    outcome.filter = FromProgram(DecodeProgram(compiled.program));
    if (!outcome.filter)
        outcome.message = u"Syntax Error.";
    return outcome;
}

std::shared_ptr<const DisplayFilter>
DisplayFilter::FromProgram(std::span<const driver::FilterInstruction> program) {
    auto prepared = driver::PreparedFilter::Prepare(program);
    if (!prepared)
        return nullptr;
    return std::make_shared<const DisplayFilter>(std::move(*prepared));
}

bool DisplayFilter::Matches(const PacketEntry& entry) const {
    return MatchesFrame(entry.Captured(), entry.Header().wireLength);
}

bool DisplayFilter::MatchesFrame(std::span<const std::uint8_t> captured,
                                 std::uint32_t wireLength) const {
    static constexpr std::uint8_t kNothing = 0;
    const std::uint8_t* data = captured.empty() ? &kNothing : captured.data();
    return prepared_.Run(data, wireLength, static_cast<std::uint32_t>(captured.size())) != 0;
}

} // namespace quillet::analysis
