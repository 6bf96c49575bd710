#include "TarnwickFormat.h"

#include <QDir>
#include <QStringList>

#include <cstdio>

QString TarnwickFormat::processDetail(int pid, double memoryMB)
{
    return QStringLiteral("PID %1 \u00B7 %2").arg(QString::number(pid), memoryText(memoryMB));
}

QString TarnwickFormat::memoryText(double memoryMB)
{
    // The C library's printf, not QString::asprintf, which rounds exact halves away from zero.
    char memory[64];
    std::snprintf(memory, sizeof memory, "%.0f MB", memoryMB);
    return QString::fromLatin1(memory);
}

QString TarnwickFormat::ownerDetail(const QString &user)
{
    return QStringLiteral("Owned by ") + user;
}

QString TarnwickFormat::commandDetail(const QString &command, const QString &cwd)
{
    QStringList lines;
    if (!command.isEmpty())
        lines << (command.size() > kMaxCommandLength ? command.left(kMaxCommandLength) + u'\u2026' : command);
    if (!cwd.isEmpty())
        lines << QStringLiteral("in ") + homeRelative(cwd);
    return lines.join(u'\n');
}

QString TarnwickFormat::homeRelative(const QString &path)
{
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == u"/")
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

QString TarnwickFormat::reachability(const QStringList &addresses)
{
    QStringList shown;
    for (const QString &address : addresses)
        shown << (address == u"*" ? QStringLiteral("all addresses") : address);
    return QStringLiteral("Reachable from other machines: listens on ") + shown.join(QStringLiteral(", "));
}
