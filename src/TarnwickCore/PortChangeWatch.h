#pragma once

#include "ListenerSocket.h"
#include "PortRecords.h"
#include "TarnwickResult.h"

#include <QHash>
#include <QSet>

#include <optional>

// Tells a poll whether a full scan could find anything other than the last one found, at a small
// fraction of a scan's cost: the listening sockets from ListenerWatch against those seen when
// that scan began, and the owners the scan listed against /proc.
//
// Sockets alone miss two changes that keep the socket set as it is but change what a scan lists,
// and with it the title: an owner that execs into another program (a launcher that binds and
// then execs the server keeps its socket under a new name, which can make it a development server
// or stop it being one), and an owner that forks a worker that inherits the socket (a pre-fork
// server: each worker is an entry of its own). So the check also reads the short name of every
// listed owner and the children of its main thread. A child is looked at once: when it holds a
// listening socket a scan is due, otherwise it is remembered until the next scan. An owner whose pid
// now names a process that started at another time (the owner exited and the pid was reused) also
// makes a scan due.
class PortChangeWatch {
public:
    enum class Verdict {
        unchanged, // a scan would find what the last one found
        changed, // a scan is due
        unavailable, // the kernel's socket list cannot be read: scan every time
    };

    // The fingerprint of the listening sockets now; taken just before a scan, on any thread, it is
    // the baseline for that scan's result. The list's error when it cannot be read.
    static TarnwickResult<quint64> baseline();

    // Main thread: a scan with this baseline produced `snapshot`, or failed (nullopt). A failed scan
    // is never a baseline: what it would have found is unknown, so the next check asks for a scan.
    void rebase(std::optional<quint64> baseline, const std::optional<PortSnapshot> &snapshot);
    // Main thread: the shown snapshot came from somewhere else (a stop, a lock); the next check
    // asks for a scan.
    void forget();

    Verdict check();

    // The resident memory of each listed row now, keyed by its pid, in MiB as a scan gives it (the sum over
    // the row's processes), read from /proc/<pid>/statm alone; a row whose processes have gone is left out. For a poll
    // with the popover open, after check() found nothing changed.
    QHash<qint32, double> ownerMemory() const;

private:
    bool ownersChanged();

    struct Owner {
        qint32 pid = 0;
        QList<qint32> pids; // every process on its row (a pre-fork server's workers too), `pid` first
        QString name; // the short name its entry shows
        std::optional<quint64> started; // when it started: another process that got the pid differs
    };

    std::optional<quint64> m_baseline;
    QList<Owner> m_owners;
    QSet<qint32> m_listedPids;
    // Children of owners already seen to hold no listening socket.
    QSet<qint32> m_clearedChildren;
};
