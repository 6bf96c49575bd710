#pragma once

#include "TarnwickResult.h"

#include <QtGlobal>

#include <optional>

// Signals one process through a pidfd, so that the process checked is the process signalled: a pid
// looked up and then passed to kill(2) or /bin/kill may meanwhile belong to another program.
namespace ProcessSignal {

enum class Sent {
    yes, // the signal went to the process
    pidfdsRefused, // the kernel or a sandbox refuses pidfds: nothing was sent, the caller may fall back
};

// Opens a pidfd for `pid`, checks that the process it holds still is the one that started at
// `startTime` (clock ticks after boot, as /proc/<pid>/stat gives it; any process when nothing is
// given) and sends `signal` through it. A process that has gone, one that is not the listed one
// any more and one this user may not signal are terminateFailed errors that say so.
TarnwickResult<Sent> send(qint32 pid, int signal, std::optional<quint64> startTime);

// For the kill tool, which signals by number where pidfds are refused: the same refusals as send() when
// `pid` has gone or no longer is the process that started at `startTime`, from a check made just before the
// tool runs. It narrows a stale row's reach to the moment between the check and the signal, which a pidfd
// closes altogether.
TarnwickResult<void> checkListed(qint32 pid, std::optional<quint64> startTime);

// The start time of the process `pid` names now, read so that it is known to be the process
// behind `pidfd`: nothing when it has gone.
std::optional<quint64> startTimeOf(int pidfd, qint32 pid);

} // namespace ProcessSignal
