#include "cli/filter_compile.h"

#include "app/capture/capture_messages.h"
#include "platform/kernel/text.h"
#include "quillutl/filter_compiler.h"

#include <cstdio>

namespace quillet::cli {

std::optional<std::vector<driver::FilterInstruction>>
CompileFilterText(const std::string& text, std::uint32_t snapshotLength, std::string* error,
                  LinkKind link) {
    // The capture library's own compilation, so a file is filtered exactly as
    // live traffic would be.
    const quillutl::CompiledFilter compiled =
        quillutl::CompileFilterText(text.c_str(), snapshotLength, link);
    if (!compiled.ok) {
        *error = ToUtf8(capture_text::FilterErrorText(compiled.errorWord, compiled.message));
        return std::nullopt;
    }
    std::vector<driver::FilterInstruction> out;
    out.reserve(compiled.program.size() / driver::kFilterInstructionSize);
    for (std::size_t at = 0; at + driver::kFilterInstructionSize <= compiled.program.size();
         at += driver::kFilterInstructionSize) {
        const std::uint8_t* p = compiled.program.data() + at;
        out.push_back(driver::FilterInstruction{LoadLe16(p), p[2], p[3], LoadLe32(p + 4)});
    }
    return out;
}

std::vector<std::string> FilterProgramLines(const std::vector<driver::FilterInstruction>& program) {
    std::vector<std::string> lines;
    char line[80];
    for (std::size_t i = 0; i < program.size(); ++i) {
        const auto& in = program[i];
        std::snprintf(line, sizeof line, "(%03zu) 0x%04x %3u %3u 0x%08x", i, in.code, in.jt, in.jf,
                      in.k);
        lines.emplace_back(line);
    }
    return lines;
}

} // namespace quillet::cli
