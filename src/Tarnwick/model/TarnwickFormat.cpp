/*
 * Builds row details, tooltips and a notice from plain values, keeping no state between calls.
 * forwarderDetail extends commandDetail, which shortens its folder through homeRelative. Empty
 * optional parts are dropped before joining, so they leave no blank lines.
 */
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
    // Exactly 400 characters stay whole; 401 become the first 400 and the ellipsis.
    if (!command.isEmpty())
        lines << (command.size() > kMaxCommandLength ? command.left(kMaxCommandLength) + u'\u2026' : command);
    if (!cwd.isEmpty())
        lines << QStringLiteral("in ") + homeRelative(cwd);
    return lines.join(u'\n');
}

QString TarnwickFormat::containerDetail(const QString &image, const QString &engine, const QString &id)
{
    const QString engineName = engine.isEmpty() ? QString() : engine.left(1).toUpper() + engine.mid(1);
    QStringList lines;
    if (!image.isEmpty())
        lines << image;
    // Engine "docker" with id "0123456789abcdef" gives "Docker container 0123456789ab". With no
    // engine, trimming removes the leading space and leaves "container 0123456789ab".
    lines << QStringLiteral("%1 container %2").arg(engineName, id.left(kShortIdLength)).trimmed();
    return lines.join(u'\n');
}

QString TarnwickFormat::forwarderDetail(const QString &command, const QString &cwd)
{
    const QString process = commandDetail(command, cwd);
    const QString published
        = QStringLiteral("Published by a container; no container engine Tarnwick can reach says which");
    return process.isEmpty() ? published : published + u'\n' + process;
}

QString TarnwickFormat::homeRelative(const QString &path)
{
    const QString home = QDir::homePath();
    // An empty home would make every absolute path match the prefix test below ("/srv" would
    // become "~/srv"), and a home of "/" would show the root folder as "~".
    if (home.isEmpty() || home == u"/")
        return path;
    if (path == home)
        return QStringLiteral("~");
    // The added slash keeps siblings apart: with home "/home/ann", "/home/anna/x" stays as it is,
    // while "/home/ann/src" becomes "~/src".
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

QString TarnwickFormat::invalidStateKept(const QString &keptAs)
{
    return QStringLiteral("The locked ports' file could not be read and was kept as %1; the locks it held are gone.")
        .arg(keptAs);
}
