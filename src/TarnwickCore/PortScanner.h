#pragma once

#include "PortDiscovery.h"
#include "PortRecords.h"

#include <QString>
#include <exception>
#include <mutex>
#include <optional>

// A refused or failed stop; errorDescription() is the text shown to the user.
class TarnwickError : public std::exception {
public:
    enum class Kind { protectedPort, terminateFailed, systemProcess };

    static TarnwickError protectedPort(qint64 port);
    static TarnwickError terminateFailed(const QString &message);
    static TarnwickError systemProcess();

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

    // Each tool resolved to the first existing executable of a fixed list; never a PATH search.
    static PortTools system();
};

// The one object through which the rest of the program reaches the port core.
// Every operation is safe from any thread; the lock is never held while a child runs.
class PortScanner {
public:
    explicit PortScanner(std::optional<QString> configDir = std::nullopt, PortTools tools = PortTools::system());

    QString stateURL() const;
    PortSnapshot snapshot();
    PortSnapshot toggleProtected(qint64 port);
    PortSnapshot terminate(qint32 pid, std::optional<qint64> port, bool force);
    QList<PortEntry> scanListeningPorts();

private:
    // Discovery without lsof: the kernel's socket list and /proc.
    QList<PortEntry> scanNative() const;
    // The process table of the listening processes `pids`; ps itself still lists every process.
    // Without ps, /proc gives the same rows.
    ProcessTable readPSMap(const QSet<qint32> &pids) const;
    bool stillListens(qint32 pid, qint64 port) const;
    void persistLocked(); // caller holds m_lock

    QString m_stateURL;
    const PortTools m_tools;
    std::mutex m_lock; // guards m_state and every write of the state file
    PortState m_state;
};
