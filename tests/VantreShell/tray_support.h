#pragma once

// Fixtures for tray tests: a private session bus of our own and the test watcher process.
// Header-only so the system tests share them.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

// Children die with the test, even when it is killed on a timeout before it can stop them.
inline void stopWithTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Asks a child to end and kills it when it does not within a few seconds; reaps it either way.
inline void endProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// A dbus-daemon with a minimal configuration in a temporary directory: no service activation, so nothing on
// the machine is started behind the test's back.
class PrivateBus {
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;
    ~PrivateBus() { stop(); }

    bool start()
    {
        if (!m_dir.isValid())
            return false;
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig>\n"
                                  "  <type>session</type>\n"
                                  "  <listen>unix:dir=%1</listen>\n"
                                  "  <auth>EXTERNAL</auth>\n"
                                  "  <policy context=\"default\">\n"
                                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                  "    <allow eavesdrop=\"true\"/>\n"
                                  "    <allow own=\"*\"/>\n"
                                  "  </policy>\n"
                                  "</busconfig>\n")
                       .arg(m_dir.path())
                       .toUtf8());
        file.close();
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return false;
        m_process.setProgram(daemon);
        stopWithTest(m_process);
        m_process.setArguments({ QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
        m_process.start();
        if (!m_process.waitForStarted())
            return false;
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine() && timer.elapsed() < 10000)
            m_process.waitForReadyRead(200);
        m_address = QString::fromUtf8(m_process.readLine()).trimmed();
        return !m_address.isEmpty();
    }

    void stop() { endProcess(m_process); }

    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_address;
};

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

    // claimFirstMs >= 0: the watcher holds its name that long before its object answers; start() then returns
    // once the name is taken.
    bool start(const QString &busAddress, bool withHost, int claimFirstMs = -1)
    {
        m_lines.clear();
        QStringList args { QStringLiteral("--bus"), busAddress };
        if (withHost)
            args << QStringLiteral("--host");
        if (claimFirstMs >= 0)
            args << QStringLiteral("--claim-first") << QString::number(claimFirstMs);
        m_process.setProgram(m_program);
        stopWithTest(m_process);
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted())
            return false;
        // Our own event loop keeps running while we wait, so items in this process answer the watcher.
        return waitForLine(claimFirstMs >= 0 ? QStringLiteral("claimed") : QStringLiteral("ready"));
    }

    void stop() { endProcess(m_process); }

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
