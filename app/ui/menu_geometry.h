#pragma once

// The owner-drawn menu's geometry as plain functions: the bitmap column and item height
// from the loaded bitmaps, the measure of an item, and where an item's parts are drawn.

#include "app/ui/splitter_geometry.h"

#include <span>

namespace quillet::ui {

struct Extent {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Extent&, const Extent&) = default;
};

struct MenuMetrics {
    // 5 and 0 until the pop-up is built.
    int columnWidth = 5;
    int itemHeight = 0;
    bool hasBitmaps = false;
    friend bool operator==(const MenuMetrics&, const MenuMetrics&) = default;
};

// Separators are 0 wide and 7 high.
inline constexpr int kSeparatorHeight = 7;

// The grey of a disabled item's text, RGB(150, 150, 150).
inline constexpr unsigned kDisabledTextRgb = 0x969696;

// The metrics once the pop-up is built from items whose bitmaps have these sizes.
MenuMetrics MetricsForBitmaps(std::span<const Extent> bitmapSizes);

// A later bitmap (a check image) widens the column or raises the item height when it
// needs more room than the built metrics give.
MenuMetrics WidenForBitmap(const MenuMetrics& metrics, Extent bitmap);

// The measure of one item with a text extent of `text`; a text taller than the item
// height raises it for this and every later item.
Extent MeasureItem(bool separator, Extent text, MenuMetrics& metrics);

struct ItemPlacement {
    int bitmapLeft = 0;
    int bitmapTop = 0;
    // The item's background from here to the right edge.
    Edges fill;
    int textLeft = 0;
    int textTop = 0;
};

// Where the parts of an item in `item` are drawn.
ItemPlacement PlaceItem(const Edges& item, const MenuMetrics& metrics, Extent bitmap, int textCy);

struct SeparatorLine {
    int left = 0;
    int right = 0;
    // The first of the line's two rows.
    int top = 0;
};

// The separator's line: two rows, 3 rows below the item's top.
SeparatorLine PlaceSeparator(const Edges& item, const MenuMetrics& metrics);

enum class TextColour { DisabledGrey, SelectedText, ItemText };

// Which colour an item's text takes: grey when disabled (even when selected).
TextColour ChooseTextColour(bool enabled, bool selected);

} // namespace quillet::ui
