#include "app/ui/splitter_geometry.h"

#include <algorithm>

namespace quillet::ui {

Edges BarForFirstPane(const Edges& firstPane, bool horizontal) {
    constexpr int kHalf = kSplitterThickness / 2;
    Edges bar = firstPane;
    if (horizontal) {
        bar.top = firstPane.bottom - kHalf;
        bar.bottom = firstPane.bottom + kHalf;
    } else {
        bar.left = firstPane.right - kHalf;
        bar.right = firstPane.right + kHalf;
    }
    return bar;
}

SplitterLimits LimitsForPanes(const Edges& firstPane, const Edges& secondPane, bool horizontal) {
    if (horizontal) {
        return {firstPane.top, secondPane.bottom};
    }
    return {firstPane.left, secondPane.right};
}

int ClampBarPosition(int coordinate, const SplitterLimits& limits) {
    // A lower limit above the upper one (panes laid out upside down) pins the bar to the
    // lower limit instead of handing std::clamp an empty range.
    if (limits.upper < limits.lower) {
        return limits.lower;
    }
    return std::clamp(coordinate, limits.lower, limits.upper);
}

Edges MoveBarTo(const Edges& bar, int position, bool horizontal) {
    Edges moved = bar;
    if (horizontal) {
        moved.top = position;
        moved.bottom = position + bar.Height();
    } else {
        moved.left = position;
        moved.right = position + bar.Width();
    }
    return moved;
}

PaneLayout LayoutPanes(const Edges& bar, const Edges& firstPane, const Edges& secondPane,
                       bool horizontal, int border) {
    PaneLayout layout{firstPane, secondPane};
    if (horizontal) {
        layout.first.bottom = bar.top + border;
        layout.second.top = bar.bottom - border;
    } else {
        layout.first.right = bar.left + border;
        layout.second.left = bar.right - border;
    }
    return layout;
}

} // namespace quillet::ui
