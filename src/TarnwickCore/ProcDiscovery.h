#pragma once

#include "ListenerSocket.h"
#include "PortDiscoveryTypes.h"
#include "TarnwickResult.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

// Discovery from the kernel's own records, the scanner's first way (lsof and ps are its fallback):
// the listening sockets come from ListenerWatch, their owners from /proc/<pid>/fd, names from comm,
// command lines from cmdline and memory from statm. Each part spells its text the way the tool it stands in for
// prints it under the same locale, so entries come out equal to those of the tools.
namespace ProcDiscovery {

// Every process that holds one of `sockets`, by pid and then by descriptor (the order in which
// lsof lists them), one OwnedSocket per descriptor. The walk of /proc ends once every socket has an
// owner and then looks only at the owners' ancestors and descendants, which is where a socket that
// one process holds can be held by another (inheritance, or a server passing it to its children).
// Processes that exit meanwhile or whose descriptors cannot be read (another user's, without
// privilege) are left out, as lsof leaves them.
// A scanFailed error when /proc itself cannot be listed.
TarnwickResult<QList<OwnedSocket>> socketOwners(const ListenerSockets &sockets);

// The children of the main thread of `pid` (where a server forks its workers); none once it has gone.
QList<qint32> childrenOf(qint32 pid);

// Whether `pid` holds one of `sockets`; false once it has gone or when its descriptors cannot be read.
bool holdsAny(qint32 pid, const ListenerSockets &sockets);

// Memory and command line of each of `pids` that still runs, as ps -o rss=,args= gives them.
ProcessTable processTable(const QSet<qint32> &pids);

// Resident memory of a running process in MiB, as processTable gives it, from statm alone; nothing
// once the process has gone.
std::optional<double> residentMemoryMB(qint32 pid);

// When the process started, in clock ticks since boot (the 22nd field of stat): a pid that the
// kernel has handed to another process gives another value. Nothing once the process has gone.
std::optional<quint64> startTime(qint32 pid);

// The short name of a running process as lsof spells it; nothing once the process has gone.
std::optional<QString> shortName(qint32 pid);

// lsof's spelling of a raw comm: a backslash doubled, controls as \t, \n... or ^X, other bytes
// that are no printable character of the locale as \xNN.
QString lsofName(const QByteArray &comm);

// ps's spelling of a raw /proc cmdline: the separating NULs and line feeds become spaces; in a
// UTF-8 locale each control or unprintable character becomes one "?", in any other locale a
// control byte becomes "." and every byte from 0x80 "?". An empty cmdline (a process that wiped
// its arguments) gives the comm in brackets.
QString psCommand(const QByteArray &cmdline, const QByteArray &comm);

} // namespace ProcDiscovery
