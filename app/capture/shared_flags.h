#pragma once

// The fields the interface thread and the capture thread share while a
// capture runs.
//
// Thread contract: the interface thread writes every field (through the
// session's Flags()); the capture thread reads them, each time it needs one, so
// a change takes effect from the next record on. The one field the capture
// thread writes is powerUpSeen, which it clears when it starts. Each field is
// an atomic of its own: no two are read as a pair, so none needs a lock. Fields that the
// capture thread never reads (the adapter, the filter, the file path ...) stay
// plain members of the session and are not here.

#include "app/capture/capture_options.h"

#include <atomic>
#include <cstdint>

namespace quillet {

struct SharedFlags {
    std::atomic<bool> captureToFile{false};
    std::atomic<std::uint32_t> maxCaptureFileSize{0}; // bytes
    std::atomic<std::int32_t> listMode{0};            // 0 live list, 1 filtered list
    std::atomic<bool> statisticsOpen{false};
    std::atomic<bool> soundsEnabled{false};
    // The decoding level of the rows and the details (the running capture's
    // next row already uses a new one).
    std::atomic<DecodeLevel> decodeLevel{kDefaultDecodeLevel};
    std::atomic<bool> decodeRows{true};
    std::atomic<bool> listBusy{false};    // the packet list is being refilled
    std::atomic<bool> powerUpSeen{false}; // a power-up notice came in
};

} // namespace quillet
