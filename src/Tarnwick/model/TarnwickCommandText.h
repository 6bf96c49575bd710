#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// A process's command line as text that a POSIX shell reads back as the same argument vector: what
// Copy Command puts on the clipboard, so that pasting it runs the same program with the same
// arguments, spaces, quotes and non-ASCII included.
namespace TarnwickCommandText {

// The argument vector of `pid` as the kernel keeps it (/proc/PID/cmdline); nothing when it cannot
// be read (the process has gone, or is a kernel thread with none).
std::optional<QList<QByteArray>> argumentsOf(qint32 pid);

// Whether `arguments` could be what the process listing showed as `listed` (the arguments joined by
// spaces, perhaps cut short, with characters it cannot print written otherwise): the listed process,
// not another one that took its pid since.
bool mayBeListedAs(const QList<QByteArray> &arguments, const QString &listed);

// Each argument bare when it holds only characters no shell treats specially, else in single
// quotes (a quote inside as '\''); an empty argument as ''. Arguments are UTF-8; joined by spaces.
QString shellQuoted(const QList<QByteArray> &arguments);

} // namespace TarnwickCommandText
