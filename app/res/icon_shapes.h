#pragma once

// The words an icon description is written in: filled and stroked shapes on the
// icon's grid, painted in order. One description gives both the painted icon and
// its SVG file, so the two cannot drift apart.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

namespace quillet::res {

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

// An outline with round joins and round caps, its width in grid units.
struct Stroke {
    Rgba colour;
    double width = 1;

    friend constexpr bool operator==(const Stroke&, const Stroke&) = default;
};

struct RectShape {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend constexpr bool operator==(const RectShape&, const RectShape&) = default;
};

struct CircleShape {
    double cx = 0;
    double cy = 0;
    double radius = 0;

    friend constexpr bool operator==(const CircleShape&, const CircleShape&) = default;
};

struct LineShape {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;

    friend constexpr bool operator==(const LineShape&, const LineShape&) = default;
};

// One shape of a description; no fill or no stroke leaves that part out.
struct Shape {
    std::variant<RectShape, CircleShape, LineShape> geometry;
    std::optional<Rgba> fill;
    std::optional<Stroke> stroke;

    friend constexpr bool operator==(const Shape&, const Shape&) = default;
};

// A description: the grid's side in units and its shapes, back to front.
struct IconDescription {
    double grid = 16;
    std::span<const Shape> shapes;
};

} // namespace quillet::res
