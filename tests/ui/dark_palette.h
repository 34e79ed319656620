#pragma once

// A dark desktop palette, as a dark theme gives the program, and the contrast of two
// colours as the readability guidelines for the web measure it (1 to 21).

#include <QColor>
#include <QPalette>

namespace quillet::ui::testing {

QPalette DarkPalette();
double Contrast(const QColor& a, const QColor& b);

} // namespace quillet::ui::testing
