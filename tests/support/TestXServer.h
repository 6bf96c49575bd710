#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>

#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace TestSupport {

// A private Xvfb for one test program, started as every private desktop of the tree starts its X server: the
// command line, the choice of display number and why, are described once, in the section "The private
// desktop's programs and their command lines" of tests/support/privdesk/__init__.py; keep this in step with it.
//
// In short: a display number picked from the test's pid and named on the command line, so the lock file
// /tmp/.X<n>-lock settles a race between two servers (ctest runs tests in parallel, several checkouts may test
// at once), the next number when the server exits. Readiness here is the lock file naming this server and the
// display's socket accepting a connection.
class XServer {
public:
    XServer() = default;
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;
    ~XServer() { stop(); }

    static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

    bool start(const QSize &screen = QSize(1280, 800))
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        const int first = 100 + int(::getpid() % 800) * 10;
        for (int display = first; display < first + 40; ++display) {
            m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
            m_process.setProcessChannelMode(QProcess::SeparateChannels);
            m_process.setStandardOutputFile(QProcess::nullDevice());
            m_process.setStandardErrorFile(QProcess::nullDevice());
            m_process.start(xvfb,
                { QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-noreset") });
            if (!m_process.waitForStarted(5000))
                return false;
            // Ready: this server holds the lock and its socket answers. Taken: the server exits.
            QElapsedTimer timer;
            timer.start();
            while (m_process.state() == QProcess::Running && timer.elapsed() < 15000) {
                if (ownsDisplay(display) && socketAccepts(display)) {
                    m_display = ':' + QByteArray::number(display);
                    return true;
                }
                m_process.waitForFinished(50);
            }
            m_process.kill();
            m_process.waitForFinished(2000);
        }
        return false;
    }

    // ":<n>", empty until start() succeeded.
    QByteArray display() const { return m_display; }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
        m_display.clear();
    }

private:
    // The lock file names this server's pid (Xvfb writes it right-aligned in 10 characters).
    bool ownsDisplay(int display) const
    {
        QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(display));
        return lock.open(QIODevice::ReadOnly) && lock.readAll().trimmed().toLongLong() == m_process.processId();
    }

    static bool socketAccepts(int display)
    {
        const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(display);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (size_t(path.size()) >= sizeof(address.sun_path))
            return false;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
        ::close(fd);
        return connected;
    }

    QProcess m_process;
    QByteArray m_display;
};

} // namespace TestSupport
