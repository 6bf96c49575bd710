#pragma once

// A private session bus for one test program: dbus-daemon with the tree's one test configuration
// (session-bus.conf: no service activation), listening in a temporary directory of its own. The command line
// is that of every private bus of the tree, described once in the section "The private desktop's programs and
// their command lines" of tests/support/privdesk/__init__.py; keep this in step with it.
// Link the tarnwick-test-support target, which passes the configuration's path as TEST_BUS_CONFIG.

#include "TestChildProcess.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#ifndef TEST_BUS_CONFIG
#error "TestSessionBus.h needs TEST_BUS_CONFIG: link the test against tarnwick-test-support"
#endif

namespace TestSupport {

class SessionBus {
public:
    SessionBus() = default;
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;
    ~SessionBus() { stop(); }

    bool start()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || !m_dir.isValid())
            return false;
        m_process.setProgram(daemon);
        stopWithTest(m_process);
        m_process.setArguments(
            { QStringLiteral("--config-file=" TEST_BUS_CONFIG), QStringLiteral("--address=unix:dir=") + m_dir.path(),
                QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        m_process.start();
        if (!m_process.waitForStarted())
            return false;
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine() && timer.elapsed() < 10000 && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(200);
        m_address = QString::fromUtf8(m_process.readLine()).trimmed();
        return !m_address.isEmpty();
    }

    void stop() { endProcess(m_process); }

    QString address() const { return m_address; }
    // A connection of its own to this bus, under `name`.
    QDBusConnection connect(const QString &name) const { return QDBusConnection::connectToBus(m_address, name); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_address;
};

} // namespace TestSupport
