#include "app/filter/advanced_expression.h"

#include "app/filter/filter_messages.h"
#include "app/filter/filter_parser.h"

namespace quillet::filter {

bool IsFilterBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

std::u16string_view TrimFilterExpression(std::u16string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsFilterBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsFilterBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

AdvancedOutcome CompileAdvancedExpression(std::u16string_view expression, DecodeLevel level) {
    AdvancedOutcome outcome;
    const std::u16string_view trimmed = TrimFilterExpression(expression);
    outcome.trimmed = trimmed;
    outcome.leadingBlanks = static_cast<std::int32_t>(trimmed.data() - expression.data());

    if (trimmed.empty()) {
        outcome.message = kMsgEnterFilterCondition;
        return outcome;
    }
    outcome.message = kMsgSyntaxError; // cleared on success
    if (!CFilterParser::CheckParentheses(trimmed)) {
        if (const auto at = CFilterParser::UnpairedParenthesis(trimmed)) {
            outcome.errorAt = SelectionRange{*at, *at + 1};
        }
        return outcome;
    }

    CFilterParser parser;
    parser.SetLevel(level);
    const std::int32_t count = parser.Tokenize(trimmed);
    outcome.tokenCount = count;
    outcome.tokenized = count > 0;
    if (count <= 0 || !parser.CheckTokenParentheses(count)) {
        outcome.errorAt = parser.RefusedRange();
        return outcome;
    }
    if (const std::int32_t offending = parser.ValidateTerms(0, count); offending != -1) {
        outcome.selection = parser.TokenRange(offending);
        if (offending == count) {
            // The term wants a token after the last one: the last one is where it stops.
            outcome.errorAt = parser.TokenRange(count - 1);
        }
        return outcome;
    }
    FilterText text;
    if (!parser.TranslateExpression(count, text)) {
        return outcome;
    }
    outcome.message.clear();
    outcome.text = std::move(text);
    return outcome;
}

} // namespace quillet::filter
