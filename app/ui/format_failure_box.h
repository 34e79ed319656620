#pragma once

// The message boxes of the formatting caches: when a cache cannot grow, the decoders
// report a text and a title ("newhnamemem: calloc", "Quillet"), which the user sees in
// a message box with an OK button and no owner window.
//
// Reports come from whichever thread formats, mostly the capture thread. The box is
// posted to the interface thread and never waited for. While one report is on its way
// or on the screen, later ones are dropped: a cache that keeps failing would otherwise
// queue a box for every packet.

namespace quillet::ui {

// Routes the decoders' reports to the boxes; the application object calls this at
// start-up, once the event loop's application object exists.
void InstallFormatFailureBox();
// Stops routing them (at exit); a box already posted may still show.
void RemoveFormatFailureBox();

} // namespace quillet::ui
