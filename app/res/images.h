#pragma once

// The program's icons and bitmaps, drawn in code so that they stay sharp at any size.
// Each image is designed on a 16 x 16 grid and scaled to the size asked for.

#include <QIcon>
#include <QPixmap>

namespace quillet::res {

// The bitmap or icon resource `id` (128, 162 to 168, 171 to 184) at `size` pixels
// square; a null pixmap for a number that has no image.
QPixmap ResourceImage(int id, int size = 16);

// The same image as an icon with 16, 24, 32 and 48 pixel versions.
QIcon ResourceIcon(int id);

// Image `index` of toolbar 128 (16 x 15 pixels at scale 1), kToolbarStart ... kToolbarFont.
QPixmap ToolbarImage(int index, qreal scale = 1.0);

} // namespace quillet::res
