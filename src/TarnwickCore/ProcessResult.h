#pragma once

#include <QString>
#include <QtGlobal>

// What one run of a tool that ran to its own end left behind, its output decoded as UTF-8. A run cut
// short has no ProcessResult: ProcessRunner::run gives the error instead, since a listing cut short
// could parse into rows that do not exist.
struct ProcessResult {
    qint32 exitCode = 0;
    QString stdOut;
    QString stdErr;
};
