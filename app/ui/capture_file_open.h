#pragma once

// Opening a capture file in the window: its packets go into the packet store once,
// with their own time stamps and numbers (0 for the file's first packet), counted in
// the traffic counters as a capture would count them.

#include <cstdint>
#include <string>

namespace quillet {
class CaptureSession;
}

namespace quillet::ui {

struct OpenedFile {
    bool opened = false;
    std::uint32_t packets = 0; // packets the file gave
    std::uint32_t kept = 0;    // of them in the store (its bound keeps the newest)
    // Why the file could not be opened, or why it ended early (after `packets`
    // whole packets): the reader's reason in words. Empty for a clean end.
    std::string problem;
};

// Empties the view's store and lists (ClearView) and loads `path` into the store.
// Pipes and FIFOs are refused (they are adapters: -i). No capture may run.
OpenedFile LoadCaptureFile(CaptureSession& session, const std::string& path);

} // namespace quillet::ui
