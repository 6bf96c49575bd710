#include "VantrePopupWindowSway.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <memory>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
QByteArray socketPath()
{
    return qgetenv("SWAYSOCK");
}

int connectToSway()
{
    const QByteArray path = socketPath();
    sockaddr_un address {};
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // A local stream socket connects at once or not at all; nothing here waits on the compositor.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

bool VantrePopupWindowSway::available()
{
    const int fd = connectToSway();
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool VantrePopupWindowSway::moveOwnWindows(const QPoint &topLeft, bool underTopBar, int gap)
{
    const int fd = connectToSway();
    if (fd < 0)
        return false;
    // "move position" counts from the workspace's corner, "move absolute position" from the layout's.
    const QByteArray command = (underTopBar ? QStringLiteral("[pid=%1] move position %2 px %3 px")
                                            : QStringLiteral("[pid=%1] move absolute position %2 px %3 px"))
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(topLeft.x())
                                   .arg(underTopBar ? gap : topLeft.y())
                                   .toUtf8();
    // i3's IPC framing: magic, payload length, message type (0: run a command), payload; native byte order.
    QByteArray message("i3-ipc");
    const quint32 header[2] = { quint32(command.size()), 0u };
    message.append(reinterpret_cast<const char *>(header), sizeof(header));
    message.append(command);
    const ssize_t written = ::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
    if (written != message.size()) {
        ::close(fd);
        return false;
    }
    // Sway drops a client that hung up before it read the command, so the socket stays open until the answer
    // comes (read and thrown away) or a second has passed; the event loop watches it, nothing waits.
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    auto finish = [notifier, fd] {
        char buffer[256];
        while (::read(fd, buffer, sizeof buffer) > 0) { }
        notifier->setEnabled(false);
        ::close(fd);
        notifier->deleteLater();
    };
    auto done = std::make_shared<bool>(false);
    auto once = [finish, done] {
        if (!*done) {
            *done = true;
            finish();
        }
    };
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, once);
    QTimer::singleShot(1000, notifier, once);
    return true;
}
