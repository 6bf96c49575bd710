/*
 * Answers questions about one process by reading its entry under /proc, and turns user ids into
 * names through the user database. Each /proc query builds its path with procPath, rejects a pid
 * of zero or below, and reports failure as an empty value, so a process that exits midway is an
 * ordinary result. The queries keep no state between calls; only the uid-to-name table is shared,
 * and a mutex guards it.
 */
#include "ProcessDetails.h"

#include <QByteArray>
#include <QFile>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QByteArray procPath(qint32 pid, const char *leaf)
{
    QByteArray path = "/proc/" + QByteArray::number(pid);
    if (leaf)
        path += leaf;
    return path;
}

} // namespace

namespace ProcessDetails {

std::optional<quint32> ownerUid(qint32 pid)
{
    if (pid <= 0)
        return std::nullopt;
    struct stat info { };
    if (::stat(procPath(pid, nullptr).constData(), &info) != 0)
        return std::nullopt;
    return quint32(info.st_uid);
}

QString workingDirectory(qint32 pid)
{
    if (pid <= 0)
        return QString();
    char target[4096];
    const ssize_t length = ::readlink(procPath(pid, "/cwd").constData(), target, sizeof target);
    // readlink adds no terminator and cuts a long target silently, so a result that fills all 4096
    // bytes counts as possibly truncated and is dropped.
    if (length <= 0 || size_t(length) >= sizeof target)
        return QString();
    const QByteArray path(target, length);
    // The kernel marks a directory that no longer exists; it names no folder to open.
    if (path.endsWith(" (deleted)") || !path.startsWith('/'))
        return QString();
    return QFile::decodeName(path);
}

QString userName(quint32 uid)
{
    static std::mutex lock;
    static QHash<quint32, QString> names;
    {
        std::lock_guard guard(lock);
        if (const auto known = names.constFind(uid); known != names.cend())
            return *known;
    }

    // The lookup runs without the lock, so a slow user database does not hold up callers whose
    // names are known. Two threads may both look up one uid; the later insert just replaces the
    // entry.
    QString name = QString::number(uid);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry {};
    passwd *found = nullptr;
    if (::getpwuid_r(uid_t(uid), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name
        && *found->pw_name)
        name = QString::fromLocal8Bit(found->pw_name);

    std::lock_guard guard(lock);
    names.insert(uid, name);
    return name;
}

quint32 currentUid()
{
    return quint32(::getuid());
}

std::optional<StatFields> statFields(qint32 pid)
{
    if (pid <= 0)
        return std::nullopt;
    const int fd = ::open(procPath(pid, "/stat").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[1024];
    ssize_t got;
    do
        got = ::read(fd, buffer, sizeof buffer - 1);
    while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0)
        return std::nullopt;
    // The name in parentheses may hold anything, spaces and ")" included; the fields follow its last ")".
    const QByteArray line(buffer, got);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // From the state (field 3) on: ppid is field 4, starttime field 22.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // For "42 (a) b) S 1 ...", the split starts at "S", so field n sits at index n - 3: the parent
    // at 1, the start time at 19, hence at least 20 pieces.
    if (fields.size() < 20)
        return std::nullopt;
    bool parentOk = false, startOk = false;
    StatFields stat;
    stat.parent = fields.at(1).toInt(&parentOk);
    stat.startTime = fields.at(19).toULongLong(&startOk);
    // A parent of 0 is a real value, so a failed conversion must not pass as one.
    if (!parentOk || !startOk)
        return std::nullopt;
    return stat;
}

} // namespace ProcessDetails
