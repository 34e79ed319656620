#include "app/ui/menu_geometry.h"

#include <algorithm>
#include <cstdlib>

namespace quillet::ui {

MenuMetrics MetricsForBitmaps(std::span<const Extent> bitmapSizes) {
    MenuMetrics metrics;
    int height = 0;
    for (const Extent& size : bitmapSizes) {
        metrics.columnWidth = std::max(metrics.columnWidth, size.cx);
        height = std::max(height, size.cy);
        metrics.hasBitmaps = true;
    }
    // An odd height leaves the same room above and below a centred bitmap.
    height += 5;
    if (height % 2 == 0) {
        height += 1;
    }
    metrics.itemHeight = height;
    metrics.columnWidth += 2;
    return metrics;
}

MenuMetrics WidenForBitmap(const MenuMetrics& metrics, Extent bitmap) {
    MenuMetrics widened = metrics;
    widened.columnWidth = std::max(widened.columnWidth, bitmap.cx);
    widened.itemHeight = std::max(widened.itemHeight, bitmap.cy);
    widened.hasBitmaps = true;
    return widened;
}

Extent MeasureItem(bool separator, Extent text, MenuMetrics& metrics) {
    if (separator) {
        return {0, kSeparatorHeight};
    }
    metrics.itemHeight = std::max(metrics.itemHeight, text.cy);
    return {text.cx + metrics.columnWidth + 10, metrics.itemHeight};
}

ItemPlacement PlaceItem(const Edges& item, const MenuMetrics& metrics, Extent bitmap, int textCy) {
    ItemPlacement placement;
    placement.bitmapLeft = (metrics.columnWidth - bitmap.cx) / 2;
    placement.bitmapTop = (item.top + item.bottom - bitmap.cy) / 2;
    const int column = metrics.hasBitmaps ? metrics.columnWidth : 1;
    placement.fill = {item.left + column, item.top, item.right, item.bottom};
    placement.textLeft = item.left + (metrics.hasBitmaps ? metrics.columnWidth + 5 : 5);
    placement.textTop = item.top + std::abs((item.Height() + 1 - textCy) / 2);
    return placement;
}

SeparatorLine PlaceSeparator(const Edges& item, const MenuMetrics& metrics) {
    SeparatorLine line;
    line.left = item.left + (metrics.hasBitmaps ? metrics.columnWidth + 5 : 1);
    line.right = item.right - 1;
    line.top = item.top + 3;
    return line;
}

TextColour ChooseTextColour(bool enabled, bool selected) {
    if (!enabled) {
        return TextColour::DisabledGrey;
    }
    return selected ? TextColour::SelectedText : TextColour::ItemText;
}

} // namespace quillet::ui
