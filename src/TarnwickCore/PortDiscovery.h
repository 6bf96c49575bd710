#pragma once

#include "PortRecords.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// One row of the process table: resident memory in MiB and the full command line.
struct ProcessInfo {
    double memoryMB = 0;
    QString command;
};

// Process id to its row; a later line for the same id replaces the earlier one.
using ProcessTable = QHash<qint32, ProcessInfo>;

// One listening socket of one process, as a listing names it: the owner's pid, its short name as
// the listing spells it (possibly empty) and the port.
struct OwnedSocket {
    qint32 pid = 0;
    QString name;
    qint64 port = 0;
};

// The text side of discovery: the tool invocations and the parsing of their listings.
// Pure functions, safe from any thread; the scanner runs the tools and feeds the output in.
namespace PortDiscovery {

// lsof: listening TCP sockets, numeric ports and addresses, fields p (pid), c (name), n (socket).
QStringList lsofArguments();
// lsof: does this pid listen on this TCP port? Prints "p<pid>" only when it does.
QStringList ownerCheckArguments(qint32 pid, qint64 port);
// ps: every process, no header: pid, resident size in KiB, full argument string.
QStringList psArguments();

ProcessTable parseProcessTable(const QString &psOutput);
// The same table restricted to the process ids in `pids`. Other lines are passed over after their
// process-id column, so a scan pays for the few listening processes rather than for every process.
ProcessTable parseProcessTable(const QString &psOutput, const QSet<qint32> &pids);

// The process ids of the listing's "p" lines that parse: the only ones parseListeners looks up.
QSet<qint32> listedPids(const QString &lsofOutput);

// Joins the lsof field listing with the process table into classified entries in display
// order, one per port and pid (IPv4 and IPv6 sockets of one process share a port).
QList<PortEntry> parseListeners(const QString &lsofOutput, const ProcessTable &processes);

// The sockets of the lsof field listing, in listing order, with every line that names no socket of
// a valid process dropped.
QList<OwnedSocket> parseOwnedSockets(const QString &lsofOutput);

// The entries for `sockets` in their order, joined with the process table: ports below 80 and a
// second socket of one pid on one port give none; then classified and put in display order. Both
// discovery paths (the lsof listing and /proc) end here, so they follow the same rules.
QList<PortEntry> joinListeners(const QList<OwnedSocket> &sockets, const ProcessTable &processes);

} // namespace PortDiscovery
