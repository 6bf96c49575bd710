#pragma once

#include "ToolTimeLimits.h"

#include <QString>
#include <QStringList>

#include <chrono>

// How a tool run ended. Only `exited` means the tool ran to its own end, so only then is its
// output whole and worth parsing.
enum class ProcessEnd { exited, signalled, timedOut, failedToStart };

// What one run of a tool left behind, its output decoded as UTF-8.
struct ProcessResult {
    qint32 exitCode = -1;
    QString stdOut;
    QString stdErr;
    ProcessEnd end = ProcessEnd::failedToStart;

    bool finished() const { return end == ProcessEnd::exited; }
};

namespace ProcessRunner {

// Runs the executable at `program` (a file path: no shell, no PATH search) with `arguments` in a
// process group of its own, drains both output pipes and waits for it, at most `timeLimit`.
// Safe from any thread; the child inherits no descriptor but its standard input and the two pipes.
// Never fails: a child that cannot start gives exit code -1 and the start error's text as stdErr.
// A child ended by a signal, or killed (with its whole group) at the time limit, gives exit code
// -1, no stdOut (a listing cut short could parse into rows that do not exist) and a stdErr that
// says what happened. The child is always reaped, in the background if SIGKILL cannot end it at once.
ProcessResult run(const QString &program, const QStringList &arguments,
    std::chrono::milliseconds timeLimit = ToolTimeLimits {}.listing);

} // namespace ProcessRunner
