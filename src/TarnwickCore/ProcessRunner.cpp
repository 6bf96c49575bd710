#include "ProcessRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Qt 6.4's QProcess keeps one pipe descriptor open for every start that fails at exec (the write
// end of its start-notification pipe). A scanner whose tool is missing fails that way on every
// poll and would run out of descriptors within hours, so a path that exec would refuse is turned
// away before QProcess sees it, with the text QProcess gives for the same failure.
std::optional<QString> execRefusal(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const auto refusal = [](int error) { return QStringLiteral("execvp: ") + qt_error_string(error); };
    struct stat info { };
    if (::stat(native.constData(), &info) != 0)
        return refusal(errno);
    if (!S_ISREG(info.st_mode))
        return refusal(EACCES);
    if (::access(native.constData(), X_OK) != 0)
        return refusal(errno);
    return std::nullopt;
}

} // namespace

namespace ProcessRunner {

ProcessResult run(const QString &program, const QStringList &arguments)
{
    // QProcess searches PATH for a bare name; an absolute path is always taken as it stands.
    const QString path = QFileInfo(program).absoluteFilePath();
    if (const std::optional<QString> refusal = execRefusal(path))
        return { -1, QString(), *refusal };

    QProcess process;
    process.setProgram(path);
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
