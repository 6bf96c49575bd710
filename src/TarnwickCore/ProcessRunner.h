#pragma once

#include "ProcessResult.h"
#include "TarnwickResult.h"
#include "ToolTimeLimits.h"

#include <QString>
#include <QStringList>

#include <chrono>

namespace ProcessRunner {

// Runs the executable at `program` (a file path: no shell, no PATH search) with `arguments` in a
// process group of its own, drains both output pipes and waits for it, at most `timeLimit`.
// Safe from any thread; the child inherits no descriptor but its standard input and the two pipes.
// A child that exits, with any status, gives its result. One that cannot start, is ended by a signal
// or is killed (with its whole group) at the time limit gives a toolFailed error whose text says what
// happened. The child is always reaped, in the background if SIGKILL cannot end it at once.
TarnwickResult<ProcessResult> run(const QString &program, const QStringList &arguments,
    std::chrono::milliseconds timeLimit = ToolTimeLimits {}.listing);

} // namespace ProcessRunner
