#pragma once

// The application icon as a description: three packets and a magnifier on the
// program's 16 x 16 grid. The program paints it (icon 128), and the build writes
// the icon theme's PNG files and its scalable SVG file from it.

#include "app/res/icon_shapes.h"

namespace quillet::res {

// The whole application icon.
IconDescription AppIcon();

// Its packets alone, back to front: the root of the statistics tree (icon 164).
IconDescription PacketStack();

} // namespace quillet::res
