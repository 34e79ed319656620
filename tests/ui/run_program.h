#pragma once

// Starts a program from a test while the test's own event loop keeps going, so that a
// window or listener of the test can answer the program while it runs.

#include <QString>
#include <QStringList>

namespace quillet::ui::testing {

struct ProgramRun {
    int code = -1;  // the exit code; -1 when it did not start, was ended by a signal or
                    // did not end in time
    QString output; // what it wrote to standard output
    QString errors; // what it wrote to standard error
};

// Runs `program` with `arguments` and an empty standard input; one that has not ended
// after `timeoutMs` milliseconds is killed.
ProgramRun RunProgram(const QString& program, const QStringList& arguments, int timeoutMs = 20000);

} // namespace quillet::ui::testing
