#include "run_program.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace quillet::ui::testing {

ProgramRun RunProgram(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    QEventLoop loop;
    ProgramRun run;
    QObject::connect(&process, &QProcess::finished, &loop,
                     [&](int exitCode, QProcess::ExitStatus status) {
                         // A signal's number is no exit code.
                         run.code = status == QProcess::NormalExit ? exitCode : -1;
                         loop.quit();
                     });
    // A program that cannot start never finishes: its run keeps the code -1.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&] { loop.quit(); });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    process.start();
    // Were the start to fail before the loop runs, its quit would be lost.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        // Killed, it finishes by a signal; the run keeps the code -1.
        process.kill();
        process.waitForFinished();
    }
    run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace quillet::ui::testing
