#pragma once

// Fixtures for tray tests: the test watcher process and D-Bus calls that keep the event loop running.
// Header-only so the system tests share them; the bus itself is TestSupport::SessionBus.

#include "TestChildProcess.h"
#include "TestSessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTest>

// The test watcher (tray_test_watcher.cpp) as a child process; its stdout lines are the events it saw.
class WatcherProcess {
public:
    explicit WatcherProcess(const QString &program)
        : m_program(program)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] { readLines(); });
    }
    WatcherProcess(const WatcherProcess &) = delete;
    WatcherProcess &operator=(const WatcherProcess &) = delete;
    ~WatcherProcess() { stop(); }

    bool start(const QString &busAddress, bool withHost)
    {
        m_lines.clear();
        QStringList args { QStringLiteral("--bus"), busAddress };
        if (withHost)
            args << QStringLiteral("--host");
        m_process.setProgram(m_program);
        TestSupport::stopWithTest(m_process);
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted())
            return false;
        // Our own event loop keeps running while we wait, so items in this process answer the watcher.
        return waitForLine(QStringLiteral("ready"));
    }

    void stop() { TestSupport::endProcess(m_process); }

    bool waitForLine(const QString &line, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_lines.contains(line) && timer.elapsed() < timeoutMs && m_process.state() != QProcess::NotRunning)
            QTest::qWait(20);
        return m_lines.contains(line);
    }

    // Waits until the watcher has seen the status item of `service` register.
    bool waitForItem(const QString &service, int timeoutMs = 5000)
    {
        return waitForLine(QStringLiteral("item ") + service, timeoutMs);
    }

    QStringList lines() const { return m_lines; }
    QProcess &process() { return m_process; }

private:
    void readLines()
    {
        while (m_process.canReadLine())
            m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
    }

    QString m_program;
    QProcess m_process;
    QStringList m_lines;
};

// Calls that keep this thread's event loop running, so objects served by this very process can answer.
namespace TrayBus {

inline QDBusMessage call(QDBusConnection &connection, const QString &service, const QString &path,
    const QString &interface, const QString &method, const QVariantList &args = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(args);
    return connection.call(message, QDBus::BlockWithGui, 5000);
}

inline QVariant property(QDBusConnection &connection, const QString &service, const QString &path,
    const QString &interface, const QString &name)
{
    const QDBusMessage reply = call(connection, service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"), { interface, name });
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

template <typename T> T demarshal(const QVariant &value)
{
    T result {};
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> result;
    else
        result = value.value<T>();
    return result;
}

} // namespace TrayBus
