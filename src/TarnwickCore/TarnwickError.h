#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <exception>

// Why an operation of the core did not happen: a code for the program to branch on and the text shown to
// the user (errorDescription()), plus the port where one applies. A value, carried in a TarnwickResult;
// only PortScanner::terminate() throws it.
class TarnwickError : public std::exception {
public:
    enum class Kind {
        protectedPort, // the port is locked
        terminateFailed, // the signal could not be sent, or was refused
        systemProcess, // init, a kernel thread or this program
        otherUser, // a listener whose process this user cannot see
        saveFailed, // the state file could not be written; the change holds for this run
        toolFailed, // a tool did not run to its end (could not start, killed, over its time limit)
        scanFailed, // the kernel's socket list or /proc could not be read
        containerUnreachable, // a container's forwarder holds the port, and no engine says which container
        engineUnreachable, // a request to a container engine got no usable answer (engineDetail() says why)
    };

    // Why a container engine gave no usable answer: the socket asked and the reason in words, the system's own
    // where there is one ("Permission denied", "No such file or directory"), else "timed out" or what the engine
    // or its reply was wrong about.
    struct EngineDetail {
        QString socket;
        QString reason;
        int systemError = 0; // the errno behind `reason`, 0 when there is none

        bool operator==(const EngineDetail &) const = default;
    };

    static TarnwickError protectedPort(qint64 port);
    static TarnwickError terminateFailed(const QString &message);
    static TarnwickError systemProcess();
    // A listener whose process this user cannot see: `user` owns it ("" when that is not known).
    static TarnwickError otherUser(qint64 port, const QString &user);
    // `reason` is the system's ("No space left on device").
    static TarnwickError saveFailed(const QString &reason);
    // `message` is the runner's account of the run ("/usr/bin/lsof did not finish within 10 s").
    static TarnwickError toolFailed(const QString &message);
    static TarnwickError scanFailed(const QString &message);
    // `detail` is "<socket>: <reason>"; `hint` (may be empty) a further line on how to reach the engine.
    static TarnwickError containerUnreachable(const QString &detail, const QString &hint);
    // Its text is "<socket>: <reason>".
    static TarnwickError engineUnreachable(const QString &socket, const QString &reason, int systemError = 0);

    Kind kind() const { return m_kind; }
    qint64 port() const { return m_port; }
    // The engine's socket and reason for engineUnreachable; empty for every other kind.
    const EngineDetail &engineDetail() const { return m_engine; }
    QString errorDescription() const;
    const char *what() const noexcept override;

private:
    TarnwickError(Kind kind, qint64 port, QString message);

    Kind m_kind;
    qint64 m_port = 0;
    QString m_message;
    EngineDetail m_engine;
    QByteArray m_what;
};
