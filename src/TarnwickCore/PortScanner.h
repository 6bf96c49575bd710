#pragma once

#include "ContainerEngineSocket.h"
#include "ContainerLookup.h"
#include "ListenerSocket.h"
#include "PortDiscovery.h"
#include "PortRecords.h"
#include "ToolTimeLimits.h"

#include <QHash>
#include <QString>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

// A refused or failed stop; errorDescription() is the text shown to the user.
class TarnwickError : public std::exception {
public:
    enum class Kind { protectedPort, terminateFailed, systemProcess, otherUser, containerUnreachable };

    static TarnwickError protectedPort(qint64 port);
    static TarnwickError terminateFailed(const QString &message);
    static TarnwickError systemProcess();
    // A listener whose process this user cannot see: `user` owns it ("" when that is not known).
    static TarnwickError otherUser(qint64 port, const QString &user);
    // A container's forwarder holds the port and no engine said which container: `detail` is
    // "<socket>: <reason>", `hint` (may be empty) a further line on how to reach the engine.
    static TarnwickError containerUnreachable(const QString &detail, const QString &hint);

    Kind kind() const { return m_kind; }
    qint64 port() const { return m_port; }
    QString errorDescription() const;
    const char *what() const noexcept override;

private:
    TarnwickError(Kind kind, qint64 port, QString message);

    Kind m_kind;
    qint64 m_port = 0;
    QString m_message;
    QByteArray m_what;
};

// Absolute paths of the three system tools the scanner runs.
struct PortTools {
    QString lsof;
    QString ps;
    QString kill;
    // Whether a scan adds the listeners of other users from the kernel's socket list. Off unless asked
    // for, so a scanner on stand-in tools lists exactly what their listings say, whatever else listens
    // on the machine; system() turns it on.
    bool otherUsers = false;
    // The container engines' sockets to ask about forwarders, in order; none when empty (again so that a
    // scanner on stand-in tools asks no engine of the machine). system() gives ContainerEngineSocket's.
    std::function<QList<ContainerEngineSocket>()> engineSockets {};

    // Each tool resolved to the first existing executable of a fixed list; never a PATH search.
    static PortTools system();
};

// The one object through which the rest of the program reaches the port core.
// Every operation is safe from any thread; the lock is never held while a child runs.
class PortScanner {
public:
    explicit PortScanner(std::optional<QString> configDir = std::nullopt, PortTools tools = PortTools::system(),
        ToolTimeLimits limits = {});

    QString stateURL() const;
    PortSnapshot snapshot();
    // Locks or unlocks the port against the state file as it is now (another instance may have
    // changed it). The change holds for this run even when it cannot be saved; `saveError`, when
    // given, then receives the reason ("No space left on device"), and is cleared otherwise.
    PortSnapshot toggleProtected(qint64 port, QString *saveError = nullptr);
    // Makes `port` locked or unlocked whatever it was, for callers that name the state they want
    // (a script saying --lock twice must not unlock); unlocking drops every copy of the port.
    // Stores the file only when the list changes; `saveError` as for toggleProtected.
    void setProtected(qint64 port, bool locked, QString *saveError = nullptr);
    QList<qint64> protectedPorts();
    // A port that a container publishes is stopped through its engine (stop, or kill with `force`), and
    // a forwarder is never signalled: without an engine that answers for it, the stop is refused.
    PortSnapshot terminate(qint32 pid, std::optional<qint64> port, bool force);
    QList<PortEntry> scanListeningPorts();
    // How long each tool run may take before it is killed and counts as failed.
    const ToolTimeLimits &limits() const { return m_limits; }

private:
    // Discovery without lsof: the kernel's socket list and /proc.
    QList<PortEntry> scanNative(const std::optional<ListenerSockets> &sockets) const;
    // Discovery with lsof and ps.
    QList<PortEntry> scanWithTools() const;
    // The process table of the listening processes `pids`; ps itself still lists every process.
    // Without ps, /proc gives the same rows.
    ProcessTable readPSMap(const QSet<qint32> &pids) const;
    // The container behind a forwarder's (or an unseen process's) listener, asked of the engines now.
    std::optional<ContainerInfo> containerOn(qint32 pid, qint64 port);
    PortSnapshot stopContainer(const ContainerInfo &container, qint64 port, bool force);
    // Throws the refusal unless `pid` is seen listening on `port`.
    void checkOwner(qint32 pid, qint64 port) const;
    static void addProcessDetails(QList<PortEntry> &entries);
    static QString listenerOwner(qint64 port);
    // Takes in a change another instance made to the state file since this one last read or wrote it.
    void followStateFile();
    void adoptStateFileLocked(); // caller holds m_lock
    QString persistLocked(); // caller holds m_lock and the state directory's lock; the error text

    QString m_stateURL;
    const PortTools m_tools;
    const ToolTimeLimits m_limits;
    ContainerLookup m_containers;
    std::mutex m_lock; // guards the members below and every write of the state file
    PortState m_state; // the file's list with the changes not saved yet applied
    QHash<qint64, bool> m_unsaved; // port -> locked, for every change the file does not hold yet
    PortStateFile::Stamp m_stateStamp; // the file as last read or written
};
