// The runner the tests start the real program with: what it reports for a program that
// ends, writes, fails, is killed or never starts.

#include "run_program.h"

#include <gtest/gtest.h>

namespace quillet::ui::testing {
namespace {

TEST(RunProgram, ReportsTheExitCodeAndBothOutputs) {
    struct Case {
        const char* name;
        QString script;
        int timeoutMs;
        int code;
        QString output;
        QString errors;
    };
    const Case cases[] = {
        {"a plain end", QStringLiteral("exit 0"), 20000, 0, {}, {}},
        {"an exit code and both streams", QStringLiteral("echo out; echo err >&2; exit 3"), 20000,
         3, QStringLiteral("out\n"), QStringLiteral("err\n")},
        // Standard input is empty, so a program that reads it ends at once.
        {"an empty standard input",
         QStringLiteral("cat; echo done"),
         20000,
         0,
         QStringLiteral("done\n"),
         {}},
        // A signal's number is not passed off as an exit code.
        {"ended by a signal", QStringLiteral("kill -TERM $$"), 20000, -1, {}, {}},
        {"killed when it runs too long",
         QStringLiteral("echo started; exec sleep 30"),
         300,
         -1,
         QStringLiteral("started\n"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run =
            RunProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), c.script}, c.timeoutMs);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, c.errors);
    }
}

TEST(RunProgram, AProgramThatCannotStartHasTheCodeMinusOne) {
    const ProgramRun run = RunProgram(QStringLiteral("/nonexistent/quillet-no-such-program"), {});
    EXPECT_EQ(run.code, -1);
}

} // namespace
} // namespace quillet::ui::testing
