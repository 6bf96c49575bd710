#include "TarnwickCommandText.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

bool isPlain(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || (c != 0 && std::strchr("_@%+=:,./-", c));
}

QByteArray quoted(const QByteArray &argument)
{
    if (!argument.isEmpty() && std::all_of(argument.cbegin(), argument.cend(), isPlain))
        return argument;
    QByteArray text = argument;
    text.replace('\'', "'\\''");
    return '\'' + text + '\'';
}

// The printable ASCII of `text` but "?", which listings write for what they cannot print; spaces go too.
QByteArray comparable(QByteArrayView text)
{
    QByteArray kept;
    for (char c : text) {
        if (c > ' ' && c < 0x7f && c != '?')
            kept += c;
    }
    return kept;
}

} // namespace

bool TarnwickCommandText::mayBeListedAs(const QList<QByteArray> &arguments, const QString &listed)
{
    const QByteArray shown = comparable(listed.toUtf8());
    return !shown.isEmpty() && comparable(arguments.join(' ')).startsWith(shown);
}

std::optional<QList<QByteArray>> TarnwickCommandText::argumentsOf(qint32 pid)
{
    if (pid <= 0)
        return std::nullopt;
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    // Every argument ends in a NUL; a process that rewrote its line may have left none.
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes.split('\0');
}

QString TarnwickCommandText::shellQuoted(const QList<QByteArray> &arguments)
{
    QByteArray line;
    for (const QByteArray &argument : arguments) {
        if (!line.isEmpty())
            line += ' ';
        line += quoted(argument);
    }
    return QString::fromUtf8(line);
}
