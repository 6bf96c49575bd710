#pragma once

#include "ListenerSocket.h"
#include "PortDiscoveryTypes.h"
#include "PortRecords.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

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
// order, one per port and pid (IPv4 and IPv6 sockets of one process share a port, and their
// addresses gather in the entry). User and working directory are left empty: they come from /proc.
QList<PortEntry> parseListeners(const QString &lsofOutput, const ProcessTable &processes);

// The sockets of the lsof field listing, in listing order, with every line that names no socket of
// a valid process dropped.
QList<OwnedSocket> parseOwnedSockets(const QString &lsofOutput);

// The entries for `sockets` in their order, joined with the process table: ports below 80 and a
// second socket of one pid on one port give none; then classified and put in display order. Both
// discovery paths (the lsof listing and /proc) end here, so they follow the same rules.
QList<PortEntry> joinListeners(const QList<OwnedSocket> &sockets, const ProcessTable &processes);

// `entries` (from joinListeners, in display order) with a row for each port on which `sockets`
// holds a listener of a user other than `ownUid` that no entry accounts for: a socket counts as an
// entry's when the entry has its port and its address (or no address known). These rows have pid 0,
// the port's addresses, the owners' names (`userName` of each uid, joined by ", " in uid order)
// and nothing else; they are classified by the port alone and the whole list is sorted again.
// Listeners of the own user that no entry has are left out: they are the listing's to report, and
// one that appears between the kernel's list and the listing would otherwise show without its process.
QList<PortEntry> withOtherUsersListeners(const QList<PortEntry> &entries, const ListenerSockets &sockets,
    quint32 ownUid, const std::function<QString(quint32)> &userName);

} // namespace PortDiscovery
