#pragma once

// The program's usage: the one line that bad usage prints, and the whole text that
// --help and -h print.

#include <QString>

namespace quillet::ui {

// "usage: Quillet [-i ADAPTER] [-r FILE.cap] [FILE]"
QString UsageLine();

// The usage line, then every option and what it does.
QString FullUsage();

} // namespace quillet::ui
