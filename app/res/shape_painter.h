#pragma once

// Paints an icon description with QPainter, in the painter's current coordinates
// (one grid unit to one unit: scale the painter to size the icon).

#include "app/res/icon_shapes.h"

#include <QColor>

class QPainter;

namespace quillet::res {

QColor ToQColor(Rgba colour);

void PaintShapes(QPainter& painter, std::span<const Shape> shapes);

} // namespace quillet::res
