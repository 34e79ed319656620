#pragma once

// Writes an icon description as an SVG document whose view box is the icon's grid,
// so that it draws what PaintShapes paints. Strokes have round joins and caps, as
// the painter's pens do.

#include "app/res/icon_shapes.h"

#include <QByteArray>
#include <QString>

namespace quillet::res {

// The SVG document of `icon`, with `comment` (one line saying what it shows) at its top.
QByteArray ShapesToSvg(const IconDescription& icon, const QString& comment);

} // namespace quillet::res
