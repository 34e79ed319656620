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
        if (!advanced.Ok()) {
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
    auto prepared = driver::PreparedFilter::Prepare(DecodeProgram(compiled.program));
    if (!prepared) {
        outcome.message = u"Syntax Error.";
        return outcome;
    }
    outcome.filter = std::make_shared<const DisplayFilter>(ansi, std::move(*prepared));
    return outcome;
}

DisplayFilter::DisplayFilter(std::string text, driver::PreparedFilter ethernet)
    : text_(std::move(text)) {
    prepared_[static_cast<std::size_t>(LinkKind::Ethernet)] = std::move(ethernet);
}

const driver::PreparedFilter* DisplayFilter::ProgramFor(LinkKind link) const {
    const auto at = static_cast<std::size_t>(link);
    if (at >= prepared_.size() || refused_[at])
        return nullptr;
    if (!prepared_[at]) {
        const quillutl::CompiledFilter compiled =
            quillutl::CompileFilterText(text_.c_str(), quillutl::kLargestSnapshotLength, link);
        if (compiled.ok)
            prepared_[at] = driver::PreparedFilter::Prepare(DecodeProgram(compiled.program));
        if (!prepared_[at]) {
            refused_[at] = true;
            return nullptr;
        }
    }
    return &*prepared_[at];
}

bool DisplayFilter::Matches(const PacketEntry& entry) const {
    const CaptureRecordHeader header = entry.Header();
    return MatchesFrame(entry.Captured(), header.wireLength, header.link);
}

bool DisplayFilter::MatchesFrame(std::span<const std::uint8_t> captured, std::uint32_t wireLength,
                                 LinkKind link) const {
    const driver::PreparedFilter* program = ProgramFor(link);
    if (program == nullptr)
        return false;
    static constexpr std::uint8_t kNothing = 0;
    const std::uint8_t* data = captured.empty() ? &kNothing : captured.data();
    return program->Run(data, wireLength, static_cast<std::uint32_t>(captured.size())) != 0;
}

} // namespace quillet::analysis
