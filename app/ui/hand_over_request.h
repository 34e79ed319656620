#pragma once

// The line a later start of the window sends to the running one over the
// single-instance socket, and its reading. Any process of the user may write to
// that socket, so the reading takes nothing on trust: a line that is not exactly
// a request is none.

#include <QByteArray>
#include <QString>
#include <optional>

namespace quillet::ui {

// What a later start hands to the running window; neither set: only come forward.
struct HandedStart {
    // A capture file to open (an absolute path).
    std::optional<QString> openFile;
    // An adapter to capture from.
    std::optional<QString> adapter;

    friend bool operator==(const HandedStart&, const HandedStart&) = default;
};

// The request line for `handed`: "raise\n", or "raise open <path>\n" and
// "raise adapter <name>\n" with the value in base64, so any name travels whole.
QByteArray HandOverRequest(const HandedStart& handed);
// The start a request line hands over; none for a line that is not a request.
std::optional<HandedStart> ParseHandOverRequest(const QByteArray& line);

} // namespace quillet::ui
