#pragma once

// While a capture or a reading runs, SIGINT and SIGTERM (and, for a capture,
// SIGPIPE) only raise a flag: the running loop sees it, ends properly and
// prints what it has. Handlers are restarted (SA_RESTART), so that no write
// of rows or of a capture file is cut short by the signal; a wait for input
// (poll) still returns at once.

namespace quillet::cli {

class InterruptScope {
public:
    // `brokenPipe`: SIGPIPE ends it too (the reader of its output went away;
    // the failed write says so as well).
    explicit InterruptScope(bool brokenPipe);
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

    // True once one of the signals came.
    [[nodiscard]] static bool Interrupted();
};

} // namespace quillet::cli
