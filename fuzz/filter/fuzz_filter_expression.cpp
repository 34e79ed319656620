// Arbitrary text into CompileAdvancedExpression. Each input byte becomes one character, so
// the ASCII language is reached quickly while characters up to 0xFF still occur.

#include "app/filter/advanced_expression.h"
#include "app/filter/filter_messages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace quillet::filter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text(data, data + size);
    // Both levels: the full one also reads IPv6 addresses in ipaddr terms, and
    // accepts everything the classic one does, with the same text.
    const AdvancedOutcome classic = CompileAdvancedExpression(text, quillet::DecodeLevel::Classic);
    const AdvancedOutcome outcome = CompileAdvancedExpression(text, quillet::DecodeLevel::Full);
    if (classic.Ok() && (!outcome.Ok() || *classic.text != *outcome.text)) {
        std::abort();
    }

    // The outcome is consistent: a text, or one of the two messages.
    if (outcome.Ok() != outcome.message.empty()) {
        std::abort();
    }
    if (!outcome.Ok() && outcome.message != kMsgSyntaxError &&
        outcome.message != kMsgEnterFilterCondition) {
        std::abort();
    }
    if (outcome.trimmed.size() > text.size() || outcome.tokenCount > 300) {
        std::abort();
    }
    // A selection lies inside the trimmed text and is never empty.
    if (outcome.selection) {
        const auto length = static_cast<std::int32_t>(outcome.trimmed.size());
        if (outcome.Ok() || outcome.selection->start < 0 ||
            outcome.selection->start >= outcome.selection->end || outcome.selection->end > length) {
            std::abort();
        }
    }
    return 0;
}
