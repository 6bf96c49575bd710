#include "ProcessRunner.h"

#include <QFileInfo>
#include <QProcess>

namespace ProcessRunner {

ProcessResult run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // QProcess searches PATH for a bare name; an absolute path is always taken as it stands.
    process.setProgram(QFileInfo(program).absoluteFilePath());
    process.setArguments(arguments);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    if (!process.waitForStarted(-1))
        return { -1, QString(), process.errorString() };

    // waitForFinished keeps reading both pipes while it waits, so the child never stalls
    // on a full stderr pipe while stdout is being collected (or the other way round).
    process.waitForFinished(-1);
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();

    qint32 exitCode = process.exitCode();
    if (process.exitStatus() == QProcess::CrashExit && exitCode == 0)
        exitCode = -1;
    // fromUtf8 replaces every invalid sequence with U+FFFD.
    return { exitCode, QString::fromUtf8(out), QString::fromUtf8(err) };
}

} // namespace ProcessRunner
