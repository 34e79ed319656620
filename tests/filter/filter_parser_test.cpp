#include "app/filter/filter_parser.h"
#include "tests/filter/ascii_text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quillet::filter {
namespace {

using test::N;
using test::W;

using Kind = FilterTokenKind;

struct ExpectedToken {
    Kind kind;
    int position;
    const char* text; // Identifier, Operator, Association
    int number;       // Number
};

void ExpectTokens(const char* source, const std::vector<ExpectedToken>& expected) {
    SCOPED_TRACE(source);
    CFilterParser parser;
    ASSERT_EQ(parser.Tokenize(W(source)), static_cast<std::int32_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const FilterToken* token = parser.Token(static_cast<std::int32_t>(i));
        ASSERT_NE(token, nullptr);
        EXPECT_EQ(token->kind, expected[i].kind) << "token " << i;
        EXPECT_EQ(token->position, expected[i].position) << "token " << i;
        if (expected[i].kind == Kind::Number) {
            EXPECT_EQ(token->number, expected[i].number) << "token " << i;
            EXPECT_FALSE(token->tooLarge);
        } else {
            EXPECT_EQ(N(token->text), expected[i].text) << "token " << i;
        }
    }
    EXPECT_EQ(parser.Token(static_cast<std::int32_t>(expected.size())), nullptr);
}

TEST(Tokenize, KindsPositionsAndTexts) {
    ExpectTokens("tcpport(src) == 80 || (x)", {{Kind::Identifier, 0, "tcpport(src)", 0},
                                               {Kind::Operator, 13, "==", 0},
                                               {Kind::Number, 16, "", 80},
                                               {Kind::Association, 19, "||", 0},
                                               {Kind::LPar, 22, "", 0},
                                               {Kind::Identifier, 23, "x", 0},
                                               {Kind::RPar, 24, "", 0}});
    // Anything up to the next ")" belongs to the identifier, blanks and quotes included.
    ExpectTokens(R"(ipaddr(src, "1.2") &&x)", {{Kind::Identifier, 0, R"(ipaddr(src, "1.2"))", 0},
                                               {Kind::Association, 19, "&&", 0},
                                               {Kind::Identifier, 21, "x", 0}});
    // An argument list that is never closed runs to the end of the text.
    ExpectTokens("a && abc(def ==", {{Kind::Identifier, 0, "a", 0},
                                     {Kind::Association, 2, "&&", 0},
                                     {Kind::Identifier, 5, "abc(def ==", 0}});
    // Letters and digits make one identifier; digits first make a number.
    ExpectTokens("a1b2 12ab 007", {{Kind::Identifier, 0, "a1b2", 0},
                                   {Kind::Number, 5, "", 12},
                                   {Kind::Identifier, 7, "ab", 0},
                                   {Kind::Number, 10, "", 7}});
    ExpectTokens("2147483647", {{Kind::Number, 0, "", 2147483647}});
    ExpectTokens("", {});
    ExpectTokens(" \t\r\n\v\f", {});
}

TEST(Tokenize, OperatorAndAssociationRuns) {
    for (const char* op : {"==", "!=", "<=", ">=", "<>", "+", "-", "*", "!"}) {
        const std::string text = std::string("a ") + op + " 1";
        ExpectTokens(text.c_str(),
                     {{Kind::Identifier, 0, "a", 0},
                      {Kind::Operator, 2, op, 0},
                      {Kind::Number, 3 + static_cast<int>(std::string(op).size()), "", 1}});
    }
    for (const char* bad : {"=", "=!", "<<", "===", "!!", "=>", "a|b", "a&b", "|&", "|||", "&&&",
                            "a ; b", "a . b", "\"", "a@b"}) {
        CFilterParser parser;
        EXPECT_EQ(parser.Tokenize(W(bad)), -1) << bad;
        EXPECT_EQ(parser.TokenCount(), 0) << bad;
    }
}

TEST(Tokenize, RefusesMoreTokensThanTheTable) {
    CFilterParser parser;
    std::u16string text;
    for (int i = 0; i < CFilterParser::kMaxTokens; ++i) {
        text += u"( ";
    }
    EXPECT_EQ(parser.Tokenize(text), 300);
    EXPECT_EQ(parser.Tokenize(text + u"("), -1);
    EXPECT_EQ(parser.Tokenize(text + text + text), -1);
    EXPECT_EQ(parser.Token(0), nullptr); // a refused text leaves no tokens behind
}

TEST(Tokenize, MarksNumbersBeyondThirtyTwoBits) {
    CFilterParser parser;
    ASSERT_EQ(parser.Tokenize(u"2147483648 99999999999999999999999999"), 2);
    for (std::int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(parser.Token(i)->kind, Kind::Number);
        EXPECT_TRUE(parser.Token(i)->tooLarge);
        EXPECT_EQ(parser.Token(i)->number, 0);
    }
}

TEST(CheckParentheses, CountsCharactersWhereverTheyStand) {
    EXPECT_TRUE(CFilterParser::CheckParentheses(u""));
    EXPECT_TRUE(CFilterParser::CheckParentheses(u")("));
    EXPECT_TRUE(CFilterParser::CheckParentheses(u"ipaddr(\"(\") )"));
    EXPECT_FALSE(CFilterParser::CheckParentheses(u"(tcpport() == 80"));
}

TEST(ValidateTerms, ResultWithoutTermsOrAfterAnAssociation) {
    CFilterParser parser;
    // No term at all: index 0.
    ASSERT_EQ(parser.Tokenize(u"( 80 )"), 3);
    EXPECT_EQ(parser.ValidateTerms(0, 3), 0);
    // Ending with an association: the token count.
    ASSERT_EQ(parser.Tokenize(u"pktsize() >= 1 ||"), 4);
    EXPECT_EQ(parser.ValidateTerms(0, 4), 4);
    // A bound beyond the tokens is cut down to them.
    ASSERT_EQ(parser.Tokenize(u"pktsize() >="), 2);
    EXPECT_EQ(parser.ValidateTerms(0, 1000), 2);
    EXPECT_FALSE(parser.TokenRange(2).has_value());
}

TEST(TranslateTerm, RefusesPortArgumentListsItDoesNotKnow) {
    CFilterParser parser;
    ASSERT_EQ(parser.Tokenize(u"tcpport(x"), 1);
    std::u16string out = u"left over";
    EXPECT_EQ(parser.TranslateTerm(0, 0, out), -1);

    ASSERT_EQ(parser.Tokenize(u"udpport(source) == 1"), 3);
    EXPECT_EQ(parser.TranslateTerm(0, 2, out), -1);
    FilterText text;
    EXPECT_FALSE(parser.TranslateExpression(3, text));
}

TEST(TranslateTerm, EmptyRangeGivesAnEmptyPiece) {
    CFilterParser parser;
    ASSERT_EQ(parser.Tokenize(u"|| tcpport() == 80"), 4);
    std::u16string out = u"left over";
    EXPECT_EQ(parser.TranslateTerm(0, -1, out), 0);
    EXPECT_EQ(out, u"");
}

TEST(TokenRange, CoversTheTokenAndTheBlanksAfterIt) {
    CFilterParser parser;
    ASSERT_EQ(parser.Tokenize(u"tcpport()   ==  80  "), 3);
    EXPECT_EQ(parser.TokenRange(0), (SelectionRange{0, 12}));
    EXPECT_EQ(parser.TokenRange(1), (SelectionRange{12, 16}));
    EXPECT_EQ(parser.TokenRange(2), (SelectionRange{16, 20})); // to the end of the text
    EXPECT_FALSE(parser.TokenRange(3).has_value());
    EXPECT_FALSE(parser.TokenRange(-1).has_value());

    CFilterParser fresh;
    EXPECT_FALSE(fresh.TokenRange(0).has_value());
}

TEST(SplitList, KeepsEmptyPiecesAndBlanks) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {"a,,b", {"a", "", "b"}},
        {" a , b ", {" a ", " b "}},
        {",", {"", ""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pieces;
        for (const std::u16string& piece : SplitList(W(c.text), u',')) {
            pieces.push_back(N(piece));
        }
        EXPECT_EQ(pieces, c.pieces) << '"' << c.text << '"';
    }
}

TEST(IsQuotedIPv4, QuotesAroundDottedGroups) {
    struct Case {
        const char* piece;
        bool valid;
    };
    const Case cases[] = {
        {R"("1.2.3.4")", true},
        {R"("1.2.3")", true},
        {R"("")", true},
        {R"(".1.2.3.4.")", true},
        {R"("255.255.255.255")", true},
        {R"("1..2.3.4")", false},
        {R"("1.2.3.4.5")", false},
        {R"("256.0.0.0")", false},
        {R"("0255.0.0.0")", false},
        {R"("a.b")", false},
        {R"("1.2.3.4)", false},
        {R"(1.2.3.4")", false},
        {R"(")", false},
        {"", false},
        {R"( "1.2.3.4")", false},
        {R"("1.2.3.4" )", false},
        {R"("1"2")", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsQuotedIPv4(W(c.piece)), c.valid) << c.piece;
    }
}

} // namespace
} // namespace quillet::filter
