#include "app/ui/splitter_geometry.h"

#include <algorithm>

namespace quillet::ui {

Edges BarForFirstPane(const Edges& first_pane, bool horizontal) {
    constexpr int half = kSplitterThickness / 2;
    Edges bar = first_pane;
    if (horizontal) {
        bar.top = first_pane.bottom - half;
        bar.bottom = first_pane.bottom + half;
    } else {
        bar.left = first_pane.right - half;
        bar.right = first_pane.right + half;
    }
    return bar;
}

SplitterLimits LimitsForPanes(const Edges& first_pane, const Edges& second_pane, bool horizontal) {
    if (horizontal) {
        return {first_pane.top, second_pane.bottom};
    }
    return {first_pane.left, second_pane.right};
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

PaneLayout LayoutPanes(const Edges& bar, const Edges& first_pane, const Edges& second_pane,
                       bool horizontal, int border) {
    PaneLayout layout{first_pane, second_pane};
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
