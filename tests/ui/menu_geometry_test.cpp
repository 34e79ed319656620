#include "app/ui/menu_geometry.h"

#include <gtest/gtest.h>
#include <vector>

namespace quillet::ui {
namespace {

TEST(MenuGeometry, ColumnWidthAndItemHeightFromTheBitmaps) {
    struct Case {
        std::vector<Extent> bitmaps;
        MenuMetrics expected;
    };
    const Case cases[] = {
        {{{16, 16}, {16, 16}}, {18, 21, true}},
        // 15 + 5 = 20 is even, so the height is raised to 21.
        {{{16, 15}}, {18, 21, true}},
        {{{3, 2}}, {7, 7, true}},
        {{{24, 16}, {16, 20}}, {26, 25, true}},
        {{}, {7, 5, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MetricsForBitmaps(c.bitmaps), c.expected) << c.bitmaps.size();
    }
}

TEST(MenuGeometry, MeasureKeepsTheTallestTextForLaterItems) {
    MenuMetrics metrics{18, 21, true};
    EXPECT_EQ(MeasureItem(true, {80, 30}, metrics), (Extent{0, 7}));
    EXPECT_EQ(metrics.itemHeight, 21);
    EXPECT_EQ(MeasureItem(false, {80, 14}, metrics), (Extent{80 + 18 + 10, 21}));
    EXPECT_EQ(MeasureItem(false, {40, 25}, metrics), (Extent{40 + 18 + 10, 25}));
    EXPECT_EQ(MeasureItem(false, {40, 14}, metrics), (Extent{68, 25}));
}

TEST(MenuGeometry, ItemPartsWithAndWithoutBitmaps) {
    const Edges item{0, 100, 150, 121};
    const ItemPlacement with = PlaceItem(item, {18, 21, true}, {16, 16}, 13);
    EXPECT_EQ(with.bitmapLeft, 1);
    EXPECT_EQ(with.bitmapTop, (100 + 121 - 16) / 2);
    EXPECT_EQ(with.fill, (Edges{18, 100, 150, 121}));
    EXPECT_EQ(with.textLeft, 23);
    EXPECT_EQ(with.textTop, 100 + (21 + 1 - 13) / 2);

    const ItemPlacement without = PlaceItem(item, {7, 5, false}, {0, 0}, 13);
    EXPECT_EQ(without.fill.left, 1);
    EXPECT_EQ(without.textLeft, 5);

    // A text taller than the item still starts below the item's top.
    const ItemPlacement tall = PlaceItem({0, 0, 50, 5}, {7, 5, false}, {0, 0}, 15);
    EXPECT_EQ(tall.textTop, 4);
}

TEST(MenuGeometry, SeparatorLineStartsAfterTheColumnOrAtOne) {
    const Edges item{0, 40, 120, 47};
    const SeparatorLine with = PlaceSeparator(item, {18, 21, true});
    EXPECT_EQ(with.left, 23);
    EXPECT_EQ(with.right, 119);
    EXPECT_EQ(with.top, 43);
    EXPECT_EQ(PlaceSeparator(item, {7, 5, false}).left, 1);
}

TEST(MenuGeometry, DisabledTextIsGreyEvenWhenSelected) {
    EXPECT_EQ(ChooseTextColour(false, true), TextColour::DisabledGrey);
    EXPECT_EQ(ChooseTextColour(false, false), TextColour::DisabledGrey);
    EXPECT_EQ(ChooseTextColour(true, true), TextColour::SelectedText);
    EXPECT_EQ(ChooseTextColour(true, false), TextColour::ItemText);
}

TEST(MenuGeometry, ALaterCheckBitmapWidensTheColumn) {
    const MenuMetrics built{7, 5, false};
    EXPECT_EQ(WidenForBitmap(built, {16, 16}), (MenuMetrics{16, 16, true}));
    EXPECT_EQ(WidenForBitmap({18, 21, true}, {16, 16}), (MenuMetrics{18, 21, true}));
}

} // namespace
} // namespace quillet::ui
