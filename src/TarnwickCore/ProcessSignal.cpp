/*
 * Gets hold of the process with a pidfd first, then compares start times, then signals through the
 * same descriptor, so a pid reused along the way cannot redirect the signal. send() runs that
 * sequence with startTimeOf() as its comparison step; checkListed() makes the same comparison by
 * pid alone, for a caller that was told pidfds are refused. The raw system calls sit behind two
 * wrappers that fail with ENOSYS where the build headers lack the call number, so old headers and
 * old kernels end on the same path.
 */
#include "ProcessSignal.h"

#include "ProcessDetails.h"
#include "TarnwickLogging.h"

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int openPidfd(qint32 pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    Q_UNUSED(pid);
    errno = ENOSYS;
    return -1;
#endif
}

// Signal 0 delivers nothing and only reports whether the process could be signalled; startTimeOf()
// uses it as a probe.
int sendThrough(int pidfd, int signal)
{
#ifdef SYS_pidfd_send_signal
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#else
    Q_UNUSED(pidfd);
    Q_UNUSED(signal);
    errno = ENOSYS;
    return -1;
#endif
}

// What a kernel without the calls, or a seccomp filter that forbids them, answers.
bool refusesPidfds(int error)
{
    return error == ENOSYS || error == EPERM || error == EACCES;
}

TarnwickError gone(qint32 pid)
{
    return TarnwickError::terminateFailed(
        QStringLiteral("Process %1 could not be stopped: %2").arg(pid).arg(qt_error_string(ESRCH)));
}

TarnwickError notTheListedProcess(qint32 pid)
{
    return TarnwickError::terminateFailed(
        QStringLiteral("Process %1 is no longer the one that was listed. Refresh and try again.").arg(pid));
}

// Owns the descriptor and closes it on every return path of send(). Copying is deleted because a
// second owner would close the same number again, by then perhaps another open file.
class Pidfd {
public:
    explicit Pidfd(int fd)
        : m_fd(fd)
    {
    }
    ~Pidfd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Pidfd(const Pidfd &) = delete;
    Pidfd &operator=(const Pidfd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

namespace ProcessSignal {

std::optional<quint64> startTimeOf(int pidfd, qint32 pid)
{
    // The read comes first and the probe second. Probing first would leave a gap in which the
    // process ends and a successor's start time is read.
    const std::optional<ProcessDetails::StatFields> stat = ProcessDetails::statFields(pid);
    // The pidfd's process still being there after the read means the pid was still its own while it was
    // read: the start time is that process's, not a successor's.
    if (!stat || sendThrough(pidfd, 0) != 0)
        return std::nullopt;
    return stat->startTime;
}

TarnwickResult<void> checkListed(qint32 pid, std::optional<quint64> startTime)
{
    // Without a start time this succeeds without looking at the process, so it does not notice a
    // pid that has gone.
    if (!startTime)
        return {};
    const std::optional<ProcessDetails::StatFields> stat = ProcessDetails::statFields(pid);
    if (!stat)
        return gone(pid);
    if (stat->startTime != *startTime) {
        qCInfo(lcStop) << "pid" << pid << "started at" << stat->startTime << "but the listed process at" << *startTime
                       << "; not signalled";
        return notTheListedProcess(pid);
    }
    return {};
}

TarnwickResult<Sent> send(qint32 pid, int signal, std::optional<quint64> startTime)
{
    const Pidfd pidfd(openPidfd(pid));
    if (pidfd.get() < 0) {
        // Saved at once, since logging and building strings below may overwrite errno.
        const int error = errno;
        if (error == ESRCH)
            return gone(pid);
        if (refusesPidfds(error)) {
            qCInfo(lcStop).noquote() << "pidfd_open refused (" << qt_error_string(error) << "); signalling" << pid
                                     << "through the kill tool";
            return Sent::pidfdsRefused;
        }
        return TarnwickError::terminateFailed(
            QStringLiteral("Process %1 could not be stopped: %2").arg(pid).arg(qt_error_string(error)));
    }
    if (startTime) {
        const std::optional<quint64> now = startTimeOf(pidfd.get(), pid);
        if (!now)
            return gone(pid);
        // A row listed with start time 5000 whose pid now shows 7200 stops here, before anything
        // is sent.
        if (*now != *startTime) {
            qCInfo(lcStop) << "pid" << pid << "started at" << *now << "but the listed process at" << *startTime
                           << "; not signalled";
            return notTheListedProcess(pid);
        }
    }
    // Should the process end after the comparison, this fails with ESRCH instead of reaching
    // whoever gets the pid next.
    if (sendThrough(pidfd.get(), signal) == 0) {
        qCInfo(lcStop) << "signal" << signal << "sent to" << pid << "through its pidfd";
        return Sent::yes;
    }
    const int error = errno;
    if (error == ESRCH)
        return gone(pid);
    if (error == ENOSYS) {
        qCInfo(lcStop) << "pidfd_send_signal is missing; signalling" << pid << "through the kill tool";
        return Sent::pidfdsRefused;
    }
    // Unlike EPERM from opening the pidfd, which selects the fallback, EPERM here is reported as a
    // matter of ownership.
    if (error == EPERM)
        return TarnwickError::terminateFailed(QStringLiteral("Process %1 belongs to another user.").arg(pid));
    return TarnwickError::terminateFailed(
        QStringLiteral("Process %1 could not be stopped: %2").arg(pid).arg(qt_error_string(error)));
}

} // namespace ProcessSignal
