#pragma once

// The splitter bar's geometry as plain functions: where the bar goes for a pane, the
// limits it may move between, the clamping of a release point and the layout of the two
// panes around it. Rectangles use edge coordinates (right and bottom exclusive) in the
// parent's client coordinates.

namespace quillet::ui {

struct Edges {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(const Edges&, const Edges&) = default;
};

// The bar is 7 pixels thick: 3 on each side of the boundary it marks.
inline constexpr int kSplitterThickness = 7;

struct SplitterLimits {
    int lower = 0;
    int upper = 0;
};

struct PaneLayout {
    Edges first;
    Edges second;
};

// The bar for a first pane: centred on its bottom (horizontal bar) or right edge
// (vertical bar), spanning the pane's width or height.
Edges BarForFirstPane(const Edges& firstPane, bool horizontal);

// The bar may move from the first pane's top (left) to the second pane's bottom (right).
SplitterLimits LimitsForPanes(const Edges& firstPane, const Edges& secondPane, bool horizontal);

// The release coordinate along the bar's axis, kept between the limits.
int ClampBarPosition(int coordinate, const SplitterLimits& limits);

// The bar moved so that its top (left) edge lies at `position`, keeping its size.
Edges MoveBarTo(const Edges& bar, int position, bool horizontal);

// The panes around a bar: the first pane ends `border` past the bar's top (left), the
// second starts `border` before its bottom (right); every other edge stays.
PaneLayout LayoutPanes(const Edges& bar, const Edges& firstPane, const Edges& secondPane,
                       bool horizontal, int border);

} // namespace quillet::ui
