#pragma once

#include <QByteArray>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace TestSupport {

// A private Xvfb for one test program.
//
// Xvfb's own "-displayfd" search binds a socket before it takes the display's lock file, so two
// servers that start at the same moment (ctest runs tests in parallel) can both settle on one
// display, the later one unlinking the earlier one's socket. A display named on the command line
// is locked first, atomically, and a server that loses that race exits at once; so this picks a
// number from the test's pid, names it, and moves on to the next number when the server exits.
// -displayfd is still passed, only to learn when the server is ready.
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
            m_process.setStandardErrorFile(QProcess::nullDevice());
            m_process.start(xvfb,
                { QStringLiteral(":%1").arg(display), QStringLiteral("-displayfd"), QStringLiteral("1"),
                    QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp") });
            if (!m_process.waitForStarted(5000))
                return false;
            // Ready: the number comes back on stdout. Taken: the server exits without one.
            while (m_process.state() == QProcess::Running && !m_process.canReadLine())
                m_process.waitForReadyRead(200);
            if (m_process.canReadLine() && m_process.readLine().trimmed() == QByteArray::number(display)) {
                m_display = ':' + QByteArray::number(display);
                return true;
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
    QProcess m_process;
    QByteArray m_display;
};

} // namespace TestSupport
