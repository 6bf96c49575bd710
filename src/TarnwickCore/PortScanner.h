#pragma once

// How the core reports failure: a function that can fail returns TarnwickResult<T> (TarnwickResult.h),
// its value or the TarnwickError that says why; it never throws and never passes a failure off as an
// empty answer. std::optional means "nothing here", a normal answer. The one exception is terminate(),
// the published form of stop(), which throws what stop() returns; the program calls stop().

#include "ContainerLookup.h"
#include "ListenerSocket.h"
#include "PortDiscovery.h"
#include "PortRecords.h"
#include "PortTools.h"
#include "TarnwickError.h"
#include "TarnwickResult.h"
#include "ToolTimeLimits.h"

#include <QHash>
#include <QList>
#include <QString>
#include <mutex>
#include <optional>

// The one object through which the rest of the program reaches the port core.
// Every operation is safe from any thread; the lock is never held while a child runs.
class PortScanner {
public:
    explicit PortScanner(std::optional<QString> configDir = std::nullopt, PortTools tools = PortTools::system(),
        ToolTimeLimits limits = {});

    QString stateURL() const;
    // Where an unreadable state file was moved to (state.json.invalid) since the last call, once: the
    // app shows it, the command line says it on stderr. Nothing when no file was moved.
    std::optional<QString> takeInvalidStateMoved();
    PortSnapshot snapshot();
    // Locks or unlocks the port against the state file as it is now (another instance may have
    // changed it). The change holds for this run even when it cannot be saved; the result is then
    // saveFailed with the reason ("No space left on device").
    TarnwickResult<void> flipProtected(qint64 port);
    // flipProtected(), then a snapshot; a change that could not be saved is not reported.
    PortSnapshot toggleProtected(qint64 port);
    // Makes `port` locked or unlocked whatever it was, for callers that name the state they want
    // (a script saying --lock twice must not unlock); unlocking drops every copy of the port.
    // Stores the file only when the list changes; a failure as for flipProtected.
    TarnwickResult<void> setProtected(qint64 port, bool locked);
    QList<qint64> protectedPorts();
    // Sends SIGTERM (SIGKILL with `force`) to `pid`, which must still listen on `port` when one is
    // given and, when `listedStart` is given (the entry's startTime), still be the process that started
    // then. Signals through a pidfd, the kill tool only where pidfds are refused. Gives the snapshot once
    // the port is free (without a port: once the pid is no longer listed) or after a short wait; whether
    // it stopped is for the caller to read in it (PortSnapshot::listsPort). A refusal or a failure to
    // signal is the error. A port that a container publishes is stopped through its engine (stop, or
    // kill with `force`), and a forwarder is never signalled: without an engine that answers for it,
    // the stop is refused.
    TarnwickResult<PortSnapshot> stop(
        qint32 pid, std::optional<qint64> port, bool force, std::optional<quint64> listedStart = std::nullopt);
    // stop(), throwing its error.
    PortSnapshot terminate(
        qint32 pid, std::optional<qint64> port, bool force, std::optional<quint64> listedStart = std::nullopt);
    // The listeners now, or the first failure of the tools or the kernel's lists on the way.
    TarnwickResult<QList<PortEntry>> scan();
    // What scan() finds, with whatever its failures left out: a listing that fails lists nothing,
    // a process table that fails leaves the entries without memory and full command line.
    QList<PortEntry> scanListeningPorts();
    // How long each tool run may take before it is killed and counts as failed.
    const ToolTimeLimits &limits() const { return m_limits; }

private:
    // A scan's entries together with what failed on the way; the entries are those that the parts
    // that worked give.
    struct ScanOutcome {
        QList<PortEntry> entries;
        QList<TarnwickError> failures;
    };
    ScanOutcome scanAll();
    // Discovery without lsof: the kernel's socket list and /proc.
    ScanOutcome scanNative(const ListenerSockets &sockets) const;
    // Discovery with lsof and ps.
    ScanOutcome scanWithTools() const;
    // The process table of the listening processes `pids`; ps itself still lists every process.
    // Without ps, /proc gives the same rows.
    TarnwickResult<ProcessTable> readPSMap(const QSet<qint32> &pids) const;
    // The container behind a forwarder's (or an unseen process's) listener, asked of the engines now.
    std::optional<ContainerInfo> containerOn(qint32 pid, qint64 port);
    // Marks the listeners without a visible process that root's docker-proxy holds (its command line names
    // the port) as forwarded, named after it: a container publishes them, though no engine said which.
    void markHiddenForwarders(QList<PortEntry> &entries) const;
    TarnwickResult<PortSnapshot> stopContainer(const ContainerInfo &container, qint64 port, bool force);
    // The refusal unless `pid` is seen listening on `port`.
    TarnwickResult<void> checkOwner(qint32 pid, qint64 port) const;
    static void addProcessDetails(QList<PortEntry> &entries);
    TarnwickResult<void> signal(qint32 pid, bool force, std::optional<quint64> listedStart) const;
    static QString listenerOwner(qint64 port);
    // Takes in a change another instance made to the state file since this one last read or wrote it.
    void followStateFile();
    void adoptStateFileLocked(); // caller holds m_lock
    TarnwickResult<void> persistLocked(); // caller holds m_lock and the state directory's lock

    QString m_stateURL;
    const PortTools m_tools;
    const ToolTimeLimits m_limits;
    ContainerLookup m_containers;
    std::mutex m_lock; // guards the members below and every write of the state file
    PortState m_state; // the file's list with the changes not saved yet applied
    QHash<qint64, bool> m_unsaved; // port -> locked, for every change the file does not hold yet
    PortStateFile::Stamp m_stateStamp; // the file as last read or written
    std::optional<QString> m_invalidStateMoved; // not taken yet
    std::optional<TarnwickError> m_setAsideFailure; // the file does not parse and could not be moved
};
