#pragma once

// How tests start and end the child processes they own.

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

namespace TestSupport {

// Children die with the test, even when it is killed on a timeout before it can stop them.
inline void stopWithTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Asks a child to end and kills it when it does not within a few seconds; reaps it either way.
inline void endProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace TestSupport
