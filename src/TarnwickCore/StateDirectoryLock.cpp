/*
 * Opens the lock file and polls a non-blocking flock until it is granted, fails or the deadline
 * passes. The constructor sets m_fd only on success and m_error otherwise, and the destructor
 * relies on that to close just what is held.
 */
#include "StateDirectoryLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kRetryMs = 5;

} // namespace

StateDirectoryLock::StateDirectoryLock(const QString &directory, std::chrono::milliseconds wait)
{
    const QByteArray path = QFile::encodeName(QDir(directory).filePath(QStringLiteral("state.lock")));
    // Read-write where possible (NFS emulates flock with write locks); read-only is enough locally
    // and still opens a lock file that another user (root, say) created.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) {
        m_error = qt_error_string(errno);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            m_error = qt_error_string(errno);
            break;
        }
        // Checked after an attempt, so a wait of zero still tries once.
        if (std::chrono::steady_clock::now() >= deadline) {
            m_error = QStringLiteral("Another process is changing the state file");
            break;
        }
        ::usleep(kRetryMs * 1000);
    }
    ::close(fd);
}

StateDirectoryLock::~StateDirectoryLock()
{
    // Closing releases the lock. The file stays, because removing it would let two processes lock
    // different files under one name.
    if (m_fd >= 0)
        ::close(m_fd);
}
