#pragma once

#include <QString>
#include <QStringList>

// What one run of a tool left behind, its output decoded as UTF-8.
struct ProcessResult {
    qint32 exitCode = -1;
    QString stdOut;
    QString stdErr;
};

namespace ProcessRunner {

// Runs the executable at `program` (a file path: no shell, no PATH search) with `arguments`,
// drains both output pipes to their end and waits for it without a time limit. Never fails:
// a child that cannot start gives exit code -1 and the start error's text as stdErr; one
// killed by a signal gives a non-zero code, so it is never mistaken for success.
ProcessResult run(const QString &program, const QStringList &arguments);

} // namespace ProcessRunner
