#pragma once

#include "ProcessResult.h"
#include "TarnwickResult.h"
#include "ToolTimeLimits.h"

#include <QString>
#include <QStringList>

#include <chrono>

namespace ProcessRunner {

// The most a run may print, both pipes together; a tool that prints more is killed and the run fails,
// so a runaway listing cannot take the program's memory with it.
inline constexpr qsizetype kOutputLimit = qsizetype(64) * 1024 * 1024;

// Sets SIGCHLD back to its default when this process was started with it ignored (some supervisors and
// IDEs do that), since the kernel then reaps children on its own and no run could learn its tool's
// status. A handler someone installed is left alone. Returns whether it changed anything. Every run
// calls it; the program also calls it once at start.
bool restoreChildSignal();

// Runs the executable at `program` (a file path: no shell, no PATH search) with `arguments` in a
// process group of its own, drains both output pipes and waits for it, at most `timeLimit`.
// Safe from any thread; the child inherits no descriptor but its standard input and the two pipes.
// A child that exits, with any status, gives its result. One that cannot start, is ended by a signal
// is killed (with its whole group) at the time limit or past kOutputLimit, or whose status is lost gives
// a toolFailed error whose text says what happened. The child's environment is this process's without
// the variables that change what ps and lsof print (COLUMNS, PS_FORMAT, PS_PERSONALITY, LSOF*, ...). The child is
// always reaped, in the background if SIGKILL cannot end it at once.
TarnwickResult<ProcessResult> run(const QString &program, const QStringList &arguments,
    std::chrono::milliseconds timeLimit = ToolTimeLimits {}.listing);

} // namespace ProcessRunner
