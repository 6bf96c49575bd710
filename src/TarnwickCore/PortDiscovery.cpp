/*
 * Builds the argument lists for lsof and ps and turns their text output into port entries; it
 * starts no process itself. For a listing, listedPids gives the process ids that let the filtered
 * parseProcessTable pass over other ps lines, and parseListeners feeds parseOwnedSockets into
 * joinListeners. withOtherUsersListeners works on entries already joined and adds rows from the
 * kernel's socket list for ports they do not cover. No state outlives a call, so the order follows
 * only from each step needing the result of the one before.
 */
#include "PortDiscovery.h"

#include "NumberText.h"
#include "PortAddress.h"
#include "PortLogic.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringTokenizer>

#include <algorithm>
#include <optional>

namespace {

constexpr qint64 kLowestPort = 80;

} // namespace

namespace PortDiscovery {

QStringList lsofArguments()
{
    return { QStringLiteral("-iTCP"), QStringLiteral("-sTCP:LISTEN"), QStringLiteral("-P"), QStringLiteral("-n"),
        QStringLiteral("-F"), QStringLiteral("pcn") };
}

QStringList ownerCheckArguments(qint32 pid, qint64 port)
{
    // lsof ORs its selections by default; -a makes it require both the pid and the port. Without
    // it, a pid with other open files would be printed even when it does not listen here.
    return { QStringLiteral("-a"), QStringLiteral("-p"), QString::number(pid),
        QStringLiteral("-iTCP:") + QString::number(port), QStringLiteral("-sTCP:LISTEN"), QStringLiteral("-P"),
        QStringLiteral("-n"), QStringLiteral("-F"), QStringLiteral("p") };
}

QStringList psArguments()
{
    // args comes last because a command line can itself contain spaces, while the two columns
    // before it cannot.
    return { QStringLiteral("-eo"), QStringLiteral("pid=,rss=,args=") };
}

ProcessTable parseProcessTable(const QString &psOutput)
{
    ProcessTable table;
    for (const QStringView line : QStringView(psOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (std::optional<ProcessLine> parsed = PortLogic::parsePSLine(line.toString()))
            table.insert(parsed->pid, ProcessInfo { parsed->memoryMB, std::move(parsed->command) });
    }
    return table;
}

ProcessTable parseProcessTable(const QString &psOutput, const QSet<qint32> &pids)
{
    ProcessTable table;
    if (pids.isEmpty())
        return table;
    for (const QStringView line : qTokenize(psOutput, QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const std::optional<qint32> pid = PortLogic::parsePSLinePid(line);
        if (!pid || !pids.contains(*pid))
            continue;
        if (std::optional<ProcessLine> parsed = PortLogic::parsePSLine(line.toString()))
            table.insert(parsed->pid, ProcessInfo { parsed->memoryMB, std::move(parsed->command) });
    }
    return table;
}

QSet<qint32> listedPids(const QString &lsofOutput)
{
    QSet<qint32> pids;
    for (const QStringView line : qTokenize(lsofOutput, QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.front() != QLatin1Char('p'))
            continue;
        // The prefix and range match those in parseOwnedSockets, so a pid that a socket gets there
        // is in this set and its ps row is not filtered out.
        if (const std::optional<qint64> pid = NumberText::parseInteger(line.sliced(1), INT32_MIN, INT32_MAX))
            pids.insert(qint32(*pid));
    }
    return pids;
}

QList<PortEntry> parseListeners(const QString &lsofOutput, const ProcessTable &processes)
{
    return joinListeners(parseOwnedSockets(lsofOutput), processes);
}

QList<OwnedSocket> parseOwnedSockets(const QString &lsofOutput)
{
    QList<OwnedSocket> sockets;
    std::optional<qint32> pid;
    QString name;

    for (const QStringView line : QStringView(lsofOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QChar field = line.front();
        const QStringView rest = line.sliced(1);
        if (field == QLatin1Char('p')) {
            const std::optional<qint64> value = NumberText::parseInteger(rest, INT32_MIN, INT32_MAX);
            // The pid holds for the lines that follow it. An unreadable one must clear it, or the
            // next sockets would be credited to the previous process; the name is reset for the
            // same reason.
            pid = value ? std::optional<qint32>(qint32(*value)) : std::nullopt;
            name.clear();
        } else if (field == QLatin1Char('c')) {
            name = rest.toString();
        } else if (field == QLatin1Char('n')) {
            if (!pid)
                continue;
            // The port follows the last colon in every socket form: *:3000, 1.2.3.4:80, [::1]:8080.
            const qsizetype colon = line.lastIndexOf(QLatin1Char(':'));
            // The search covers the whole line, field letter included, while fromSocketName gets
            // the text after that letter. "n[::1]:8080" gives port 8080 and address "::1";
            // "n:3000" still gives port 3000, with an empty address.
            if (colon < 0)
                continue;
            const QStringView portText = line.sliced(colon + 1);
            if (portText.isEmpty())
                continue;
            // A port that is not a plain number, as in "*:*", drops the line.
            if (const std::optional<qint64> port = NumberText::parseInteger(portText))
                sockets.append({ *pid, name, *port, PortAddress::fromSocketName(rest) });
        }
    }
    return sockets;
}

QList<PortEntry> joinListeners(const QList<OwnedSocket> &sockets, const ProcessTable &processes)
{
    QList<PortEntry> entries;
    // "<port>-<pid>" to the entry's index: a further socket of the same process on the same port
    // (IPv4 beside IPv6, or a second address) adds its address to that entry.
    QHash<QString, qsizetype> seen;
    for (const OwnedSocket &socket : sockets) {
        if (socket.port < kLowestPort)
            continue;
        const QString key = QString::number(socket.port) + QLatin1Char('-') + QString::number(socket.pid);
        if (const auto known = seen.constFind(key); known != seen.cend()) {
            QStringList &addresses = entries[*known].addresses;
            if (!socket.address.isEmpty() && !addresses.contains(socket.address))
                addresses.append(socket.address);
            continue;
        }
        // Taken before the append below, the size is the index this entry will get. These indexes
        // hold only while entries grows at its end, so sorting has to wait until the loop is done.
        seen.insert(key, entries.size());

        PortEntry entry;
        entry.port = socket.port;
        entry.pid = socket.pid;
        entry.process = socket.name.isEmpty() ? QStringLiteral("process") : socket.name;
        const auto known = processes.constFind(socket.pid);
        if (known != processes.cend()) {
            entry.memoryMB = known->memoryMB;
            entry.command = known->command;
        } else {
            // With no ps row the command falls back to the listed name, which may be empty even
            // though the process then shows as "process"; memory keeps its default.
            entry.command = socket.name;
        }
        entry.isDev = PortLogic::isDevPort(entry.port, entry.process);
        entry.isProtected = false;
        if (!socket.address.isEmpty())
            entry.addresses.append(socket.address);
        entries.append(entry);
    }
    return PortLogic::sortEntries(entries);
}

QList<PortEntry> withOtherUsersListeners(const QList<PortEntry> &entries, const ListenerSockets &sockets,
    quint32 ownUid, const std::function<QString(quint32)> &userName)
{
    // An entry without addresses covers its whole port, since nothing shows which address it is
    // bound to.
    const auto accountedFor = [&](qint64 port, const QString &address) {
        return std::any_of(entries.cbegin(), entries.cend(), [&](const PortEntry &entry) {
            return entry.port == port && (entry.addresses.isEmpty() || entry.addresses.contains(address));
        });
    };

    struct Unowned {
        QStringList addresses;
        QList<quint32> uids;
    };
    QMap<qint64, Unowned> byPort; // ordered, so equal kernel lists give equal results
    for (const ListenerSocket &socket : sockets) {
        if (socket.uid == ownUid || socket.port < kLowestPort)
            continue;
        const QString address = PortAddress::fromNumeric(socket.address);
        if (accountedFor(socket.port, address))
            continue;
        // Indexing creates the group, so the checks above must come first or a covered port would
        // gain a row with no address and no user.
        Unowned &unowned = byPort[socket.port];
        if (!unowned.addresses.contains(address))
            unowned.addresses.append(address);
        if (!unowned.uids.contains(socket.uid))
            unowned.uids.append(socket.uid);
    }
    if (byPort.isEmpty())
        return entries;

    QList<PortEntry> all = entries;
    for (auto at = byPort.begin(); at != byPort.end(); ++at) {
        std::sort(at->uids.begin(), at->uids.end());
        QStringList users;
        for (const quint32 uid : std::as_const(at->uids))
            users.append(userName(uid));
        PortEntry entry;
        entry.port = at.key();
        entry.isDev = PortLogic::isDevPort(entry.port, QString());
        entry.addresses = at->addresses;
        entry.user = users.join(QStringLiteral(", "));
        all.append(entry);
    }
    return PortLogic::sortEntries(all);
}

} // namespace PortDiscovery
