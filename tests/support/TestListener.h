#pragma once

// A tarnwick-test-listener child process for tests. Link the tarnwick-test-support target, which
// builds the helper and passes its path as LISTENER_PATH.

#include "TestChildProcess.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/types.h>

#ifndef LISTENER_PATH
#error "TestListener.h needs LISTENER_PATH: link the test against tarnwick-test-support"
#endif

namespace TestSupport {

// A running listener. The destructor kills and reaps it, so a failing test leaves nothing behind; it dies
// with the test even when the test itself is killed.
class Listener {
public:
    Listener() = default;
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;
    ~Listener() { stop(SIGKILL); }

    // Starts the helper with `arguments` and waits until it prints its port (the kernel picks one
    // unless --port says otherwise). Unknown arguments end up on its command line only, which makes
    // its ps row recognisable. `workingDirectory`, when given, is the helper's own.
    bool start(const QStringList &arguments = {}, const QString &workingDirectory = {})
    {
        m_process.setProgram(QStringLiteral(LISTENER_PATH));
        if (!workingDirectory.isEmpty())
            m_process.setWorkingDirectory(workingDirectory);
        m_process.setArguments(arguments);
        stopWithTest(m_process);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(5000))
                return false;
        }
        m_port = m_process.readLine().trimmed().toLongLong();
        return m_port > 0;
    }

    qint32 pid() const { return qint32(m_process.processId()); }
    qint64 port() const { return m_port; }
    QString commandLine() const { return (QStringList(m_process.program()) + m_process.arguments()).join(' '); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // Asked of the kernel, so the answer does not wait for the event loop to notice an exit.
    bool isAlive() const { return isRunning() && ::kill(pid_t(m_process.processId()), 0) == 0; }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    // The signal's number when the listener was killed by one.
    int exitCode() const { return m_process.exitCode(); }

    // Reaps the helper once it has gone, so its pid cannot linger as a zombie.
    bool waitGone(int ms = 5000) { return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms); }

    void stop(int signal)
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), signal);
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
    qint64 m_port = 0;
};

} // namespace TestSupport
