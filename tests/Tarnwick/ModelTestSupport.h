#pragma once

// Helpers for the model's tests: small entries, a clock the test moves by hand, and real
// listener processes.

#include "PortRecords.h"
#include "TarnwickModel.h"

#include <QProcess>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <functional>
#include <sys/types.h>

namespace ModelTest {

inline PortEntry entry(qint64 port, qint32 pid, const QString &process, const QString &command, bool isDev,
    bool isProtected = false, double memoryMB = 0)
{
    return PortEntry { port, pid, process, command, memoryMB, isDev, isProtected };
}

// Deferred calls of the model, run only when the test moves time on. Calls that come due
// together run in the order they were scheduled.
class ManualClock {
public:
    TarnwickModel::Deferral deferral()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> call) {
            m_pending.append({ m_now + delay, delay, std::move(call) });
        };
    }

    void advance(std::chrono::milliseconds by)
    {
        const auto until = m_now + by;
        for (;;) {
            qsizetype next = -1;
            for (qsizetype i = 0; i < m_pending.size(); ++i) {
                if (m_pending[i].due <= until && (next < 0 || m_pending[i].due < m_pending[next].due))
                    next = i;
            }
            if (next < 0)
                break;
            Pending due = m_pending.takeAt(next);
            m_now = due.due;
            due.call();
        }
        m_now = until;
    }

    QList<std::chrono::milliseconds> delays() const
    {
        QList<std::chrono::milliseconds> out;
        for (const Pending &p : m_pending)
            out << p.delay;
        return out;
    }
    qsizetype pendingCount() const { return m_pending.size(); }

private:
    struct Pending {
        std::chrono::milliseconds due;
        std::chrono::milliseconds delay;
        std::function<void()> call;
    };
    std::chrono::milliseconds m_now { 0 };
    QList<Pending> m_pending;
};

#ifdef LISTENER_PATH
// A running tarnwick-test-listener, killed and reaped by the destructor.
class Listener {
public:
    Listener() = default;
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;
    ~Listener() { kill(SIGKILL); }

    bool start(const QStringList &extraArguments = {})
    {
        m_process.setProgram(QStringLiteral(LISTENER_PATH));
        m_process.setArguments(QStringList { QStringLiteral("--port"), QStringLiteral("0") } + extraArguments);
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
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    bool waitGone(int ms = 5000) { return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms); }

    void kill(int signal)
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
#endif

inline std::optional<PortEntry> findPid(const PortSnapshot &snapshot, qint32 pid)
{
    for (const PortEntry &e : snapshot.entries) {
        if (e.pid == pid)
            return e;
    }
    return std::nullopt;
}

} // namespace ModelTest
