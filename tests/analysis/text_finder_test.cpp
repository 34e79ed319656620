#include "app/analysis/text_finder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quillet::analysis {
namespace {

TEST(TextFinder, FoldsAsciiLettersUnlessTheCaseMatters) {
    struct Case {
        const char16_t* needle;
        bool matchCase;
        const char16_t* text;
        bool found;
    };
    const Case cases[] = {
        {u"tcp", false, u"TCP: 10.0.0.1(80) > 10.0.0.2(1032)", true},
        {u"tcp", true, u"TCP: 10.0.0.1(80) > 10.0.0.2(1032)", false},
        {u"A:95", false, u"0:a:95:9d:68:16 > ff:ff:ff:ff:ff:ff", true},
        {u"(80)", false, u"TCP: 10.0.0.1(80) > 10.0.0.2(1032)", true},
        {u"", false, u"anything", false},
        {u"longer than the text", false, u"short", false},
        {u"\u00e9", false, u"\u00c9", false}, // only A-Z fold
    };
    for (const Case& c : cases) {
        const TextFinder finder(c.needle, c.matchCase);
        EXPECT_EQ(finder.Matches(std::u16string_view(c.text)), c.found)
            << std::string(c.needle, c.needle + std::char_traits<char16_t>::length(c.needle));
    }
    // The decoders' single-byte lines.
    EXPECT_TRUE(TextFinder(u"window", false).Matches(std::string_view("   Window: 65535")));
}

std::vector<int> Visits(int rows, int current, FindDirection direction, int match) {
    FindWalk walk(rows, current, direction);
    std::vector<int> visited;
    while (!walk.Done())
        walk.Step(2, [&](int row) {
            visited.push_back(row);
            return row == match;
        });
    return visited;
}

TEST(FindWalk, GoesRoundFromNextToTheCurrentRow) {
    struct Case {
        int rows;
        int current;
        FindDirection direction;
        int match;
        std::vector<int> visited;
    };
    const Case cases[] = {
        {5, 1, FindDirection::Forward, 0, {2, 3, 4, 0}},
        {5, 1, FindDirection::Backward, 3, {0, 4, 3}},
        {4, -1, FindDirection::Forward, 9, {0, 1, 2, 3}},
        {4, -1, FindDirection::Backward, 9, {3, 2, 1, 0}},
        // The current row alone matches: the walk ends on it.
        {3, 1, FindDirection::Forward, 1, {2, 0, 1}},
        {0, -1, FindDirection::Forward, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Visits(c.rows, c.current, c.direction, c.match), c.visited)
            << c.rows << " rows from " << c.current;
}

TEST(FindWalk, SaysWhatItFound) {
    FindWalk walk(10, 0, FindDirection::Forward);
    EXPECT_FALSE(walk.Step(3, [](int row) { return row == 7; }).has_value());
    EXPECT_FALSE(walk.Done());
    EXPECT_EQ(walk.Step(10, [](int row) { return row == 7; }), 7);
    EXPECT_TRUE(walk.Done());
    EXPECT_EQ(walk.Found(), 7);

    FindWalk none(3, 0, FindDirection::Forward);
    none.Step(10, [](int) { return false; });
    EXPECT_TRUE(none.Done());
    EXPECT_FALSE(none.Found().has_value());
}

} // namespace
} // namespace quillet::analysis
