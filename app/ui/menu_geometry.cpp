#include "app/ui/menu_geometry.h"

#include <algorithm>
#include <cstdlib>

namespace quillet::ui {

MenuMetrics MetricsForBitmaps(std::span<const Extent> bitmap_sizes) {
    MenuMetrics metrics;
    int height = 0;
    for (const Extent& size : bitmap_sizes) {
        metrics.column_width = std::max(metrics.column_width, size.cx);
        height = std::max(height, size.cy);
        metrics.has_bitmaps = true;
    }
    // An odd height leaves the same room above and below a centred bitmap.
    height += 5;
    if (height % 2 == 0) {
        height += 1;
    }
    metrics.item_height = height;
    metrics.column_width += 2;
    return metrics;
}

MenuMetrics WidenForBitmap(const MenuMetrics& metrics, Extent bitmap) {
    MenuMetrics widened = metrics;
    widened.column_width = std::max(widened.column_width, bitmap.cx);
    widened.item_height = std::max(widened.item_height, bitmap.cy);
    widened.has_bitmaps = true;
    return widened;
}

Extent MeasureItem(bool separator, Extent text, MenuMetrics& metrics) {
    if (separator) {
        return {0, kSeparatorHeight};
    }
    metrics.item_height = std::max(metrics.item_height, text.cy);
    return {text.cx + metrics.column_width + 10, metrics.item_height};
}

ItemPlacement PlaceItem(const Edges& item, const MenuMetrics& metrics, Extent bitmap, int text_cy) {
    ItemPlacement placement;
    placement.bitmap_left = (metrics.column_width - bitmap.cx) / 2;
    placement.bitmap_top = (item.top + item.bottom - bitmap.cy) / 2;
    const int column = metrics.has_bitmaps ? metrics.column_width : 1;
    placement.fill = {item.left + column, item.top, item.right, item.bottom};
    placement.text_left = item.left + (metrics.has_bitmaps ? metrics.column_width + 5 : 5);
    placement.text_top = item.top + std::abs((item.Height() + 1 - text_cy) / 2);
    return placement;
}

SeparatorLine PlaceSeparator(const Edges& item, const MenuMetrics& metrics) {
    SeparatorLine line;
    line.left = item.left + (metrics.has_bitmaps ? metrics.column_width + 5 : 1);
    line.right = item.right - 1;
    line.top = item.top + 3;
    return line;
}

TextColour ChooseTextColour(bool enabled, bool selected) {
    if (!enabled) {
        return TextColour::kDisabledGrey;
    }
    return selected ? TextColour::kSelectedText : TextColour::kItemText;
}

} // namespace quillet::ui
