#pragma once

// Helpers for the model's tests: small entries, a clock the test moves by hand, a stand-in for the
// browser, and (in tests linked against tarnwick-test-support) real listener processes.

#include "PortRecords.h"
#include "TarnwickModel.h"

#ifdef LISTENER_PATH
#include "TestListener.h"
#endif

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace ModelTest {

inline PortEntry entry(qint64 port, qint32 pid, const QString &process, const QString &command, bool isDev,
    bool isProtected = false, double memoryMB = 0)
{
    PortEntry e;
    e.port = port;
    e.pid = pid;
    e.process = process;
    e.command = command;
    e.memoryMB = memoryMB;
    e.isDev = isDev;
    e.isProtected = isProtected;
    return e;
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
using TestSupport::Listener;
#endif

// Stands in for the desktop's browser while it lives: QDesktopServices hands URLs of `scheme` to this
// object instead of the system, which is Qt's own seam for this. The destructor takes the handler
// back, so a test that fails early leaves no handler pointing at a dead object.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    explicit UrlCatcher(const QString &scheme = QStringLiteral("http"))
        : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(m_scheme, this, "open");
    }
    UrlCatcher(const UrlCatcher &) = delete;
    UrlCatcher &operator=(const UrlCatcher &) = delete;
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(m_scheme); }

    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }

private:
    QString m_scheme;
};

inline std::optional<PortEntry> findPid(const PortSnapshot &snapshot, qint32 pid)
{
    for (const PortEntry &e : snapshot.entries) {
        if (e.pid == pid)
            return e;
    }
    return std::nullopt;
}

} // namespace ModelTest
