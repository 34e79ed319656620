#pragma once

// What every file chooser of the program gets before it opens: icons that never
// look inside a file, and a size that fits the screen it opens on.

class QFileDialog;
class QRect;

namespace quillet::ui {

// Gives `chooser` an icon provider that tells folders from files by their type
// alone (a name typed under /proc or /dev must never make the chooser read the
// file to guess its kind: some of those reads never return), and lays it out
// for its screen: on a screen smaller than its natural size the side bar goes,
// the list shows names only and the chooser fills the screen.
void PrepareChooser(QFileDialog& chooser);

// The layout part of PrepareChooser, for a screen area of `area`.
void FitChooser(QFileDialog& chooser, const QRect& area);

} // namespace quillet::ui
