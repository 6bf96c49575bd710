#include "ProcessRunner.h"

#include "TarnwickLogging.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

// Why not QProcess: Qt 6.4 keeps one descriptor open for every start that fails at exec, has no
// way to kill a child's own children at a deadline, and needs an event dispatcher per thread.
// posix_spawn reports exec failures as a return code and leaks nothing; a pidfd tells poll()
// when the child exits, so one poll() waits on both pipes, the exit and the deadline.

namespace {

using Clock = std::chrono::steady_clock;

// How long a child killed at its time limit gets to die before a background thread takes over
// reaping it: a process in uninterruptible sleep ends only when its system call returns.
constexpr std::chrono::milliseconds kReapWait { 1000 };
// Without a pidfd (kernels before 5.3, or a sandbox that forbids it), how often the exit is looked for.
constexpr int kExitPollMs = 10;
// Reads per pipe and wake-up, so that a child that writes without pause cannot starve the deadline.
constexpr int kReadsPerWake = 16;

// Variables that change what the tools print: ps cuts its lines to COLUMNS, takes another output
// format from PS_FORMAT and another personality (BSD, with other columns) from PS_PERSONALITY, and
// lsof reads its device cache from LSOFDEVCACHE. The locale stays: the parsers and the native
// discovery read the tools' output in the one this process runs with.
constexpr const char *kToolVariables[] = { "COLUMNS", "LINES", "CMD_ENV", "I_WANT_A_BROKEN_PS", "POSIXLY_CORRECT",
    "POSIX2", "UNIX95", "_XPG", "LIBPROC_HIDE_KERNEL" };
constexpr const char *kToolVariablePrefixes[] = { "PS_", "PROCPS_", "LSOF" };

bool shapesToolOutput(const char *entry)
{
    const char *equals = std::strchr(entry, '=');
    const size_t nameLength = equals ? size_t(equals - entry) : std::strlen(entry);
    for (const char *name : kToolVariables) {
        if (std::strlen(name) == nameLength && std::strncmp(entry, name, nameLength) == 0)
            return true;
    }
    for (const char *prefix : kToolVariablePrefixes) {
        if (std::strncmp(entry, prefix, std::strlen(prefix)) == 0)
            return true;
    }
    return false;
}

// This process's environment without the variables above, read at each run so a change made since
// (a test's, or the locale's) reaches the next tool.
std::vector<char *> toolEnvironment()
{
    std::vector<char *> kept;
    for (char **entry = environ; entry && *entry; ++entry) {
        if (!shapesToolOutput(*entry))
            kept.push_back(*entry);
    }
    kept.push_back(nullptr);
    return kept;
}

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { reset(); }

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// A close-on-exec pipe whose ends are numbered 3 or above, so that the child's dup2 onto 1 and 2
// never meets a pipe end already sitting there (a program started with those closed). Returns
// 0 or the errno of the failure.
int makePipe(Descriptor &readEnd, Descriptor &writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    int error = 0;
    for (int &fd : fds) {
        if (fd >= 3)
            continue;
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (moved < 0)
            error = errno;
        ::close(fd);
        fd = moved;
    }
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    if (error != 0)
        return error;
    if (::fcntl(readEnd.get(), F_SETFL, O_NONBLOCK) != 0)
        return errno;
    return 0;
}

// Starts the child in a process group of its own with default signal dispositions and an empty
// signal mask, its output on the two pipes and every other descriptor but standard input closed.
// Returns 0 and sets `pid`, or the errno of the failure (exec's included).
int spawn(std::vector<QByteArray> argv, int outFd, int errFd, pid_t &pid)
{
    std::vector<char *> pointers;
    pointers.reserve(argv.size() + 1);
    for (QByteArray &arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    // Whatever else this process has open (the session bus, sockets, files of other threads)
    // stays here, close-on-exec or not.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Its own group, so a time limit can end the tool together with anything it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char *> environment = toolEnvironment();
    const int error = ::posix_spawn(&pid, pointers.front(), &actions, &attributes, pointers.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

// Reads what the pipe holds now. Returns false, and closes it, at its end.
bool drain(Descriptor &pipe, QByteArray &into)
{
    char buffer[65536];
    for (int i = 0; i < kReadsPerWake; ++i) {
        const ssize_t got = ::read(pipe.get(), buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        pipe.reset();
        return false;
    }
    return true;
}

// True too when the child cannot be waited for at all (reaped by the kernel): there is nothing left to
// wait for, and waitBlocking then says the status is lost.
bool hasExited(pid_t pid)
{
    siginfo_t info {};
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid == pid;
}

// The child's status; nothing when it is lost (SIGCHLD ignored lets the kernel reap children itself,
// and waitpid then fails with ECHILD): a run whose end is unknown must not read as exit status 0.
std::optional<int> waitBlocking(pid_t pid)
{
    int status = 0;
    pid_t got;
    do
        got = ::waitpid(pid, &status, 0);
    while (got < 0 && errno == EINTR);
    if (got != pid)
        return std::nullopt;
    return status;
}

// Waits up to `wait` for a killed child to exit and reaps it. A child that is still there by then
// is left to a detached thread, so neither a zombie nor the caller's wait outlives the run.
std::optional<int> reapKilled(pid_t pid, const Descriptor &exitFd, std::chrono::milliseconds wait)
{
    const auto deadline = Clock::now() + wait;
    while (!hasExited(pid) && Clock::now() < deadline) {
        if (exitFd.isOpen()) {
            pollfd fd { exitFd.get(), POLLIN, 0 };
            ::poll(&fd, 1, int(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count()));
        } else {
            ::usleep(kExitPollMs * 1000);
        }
    }
    int status = 0;
    pid_t got;
    do
        got = ::waitpid(pid, &status, WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == pid)
        return status;
    try {
        std::thread([pid] { waitBlocking(pid); }).detach();
    } catch (const std::system_error &) {
        // No thread to spare: the zombie stays until this process ends.
    }
    return std::nullopt;
}

QString mebibytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

QString seconds(std::chrono::milliseconds limit)
{
    return QString::number(double(limit.count()) / 1000.0);
}

} // namespace

namespace ProcessRunner {

bool restoreChildSignal()
{
    struct sigaction current { };
    if (::sigaction(SIGCHLD, nullptr, &current) != 0)
        return false;
    const bool ignored = current.sa_handler == SIG_IGN || (current.sa_flags & SA_NOCLDWAIT) != 0;
    if (!ignored)
        return false;
    struct sigaction standard { };
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGCHLD, &standard, nullptr);
    qCInfo(lcScan) << "SIGCHLD was ignored by this process; set back to its default so tool runs can be waited for";
    return true;
}

TarnwickResult<ProcessResult> run(
    const QString &program, const QStringList &arguments, std::chrono::milliseconds timeLimit)
{
    restoreChildSignal();
    // A relative path is taken against the working directory, never looked up along PATH.
    const QString path = QFileInfo(program).absoluteFilePath();
    const auto startFailure = [&path](int error) {
        const QString why = QStringLiteral("Could not start %1: %2").arg(path, qt_error_string(error));
        qCInfo(lcScan).noquote() << why;
        return TarnwickError::toolFailed(why);
    };

    std::vector<QByteArray> argv { QFile::encodeName(path) };
    argv.reserve(size_t(arguments.size()) + 1);
    for (const QString &argument : arguments)
        argv.push_back(argument.toLocal8Bit());

    Descriptor outRead, outWrite, errRead, errWrite;
    if (const int error = makePipe(outRead, outWrite))
        return startFailure(error);
    if (const int error = makePipe(errRead, errWrite))
        return startFailure(error);
    pid_t pid = -1;
    if (const int error = spawn(std::move(argv), outWrite.get(), errWrite.get(), pid))
        return startFailure(error);
    outWrite.reset();
    errWrite.reset();
    // Until the child is reaped its pid, and so its group id, cannot be handed to another process,
    // which makes the pidfd and a kill of the group at the deadline safe.
    const Descriptor exitFd(openPidfd(pid));

    QByteArray out, err;
    bool exited = false;
    bool overTime = false;
    bool overSize = false;
    const auto deadline = Clock::now() + timeLimit;
    // Both pipes to their end and the exit: a child that has exited may have left a process
    // behind that still writes, and one that closed its pipes may still be running.
    while (outRead.isOpen() || errRead.isOpen() || !exited) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            overTime = true;
            break;
        }
        std::array<pollfd, 3> fds {};
        nfds_t count = 0;
        int outAt = -1, errAt = -1, exitAt = -1;
        if (outRead.isOpen()) {
            outAt = int(count);
            fds[count++] = { outRead.get(), POLLIN, 0 };
        }
        if (errRead.isOpen()) {
            errAt = int(count);
            fds[count++] = { errRead.get(), POLLIN, 0 };
        }
        int wait = int(std::min<qint64>(left.count(), INT_MAX));
        if (!exited && exitFd.isOpen()) {
            exitAt = int(count);
            fds[count++] = { exitFd.get(), POLLIN, 0 };
        } else if (!exited) {
            wait = std::min(wait, kExitPollMs);
        }
        if (::poll(fds.data(), count, wait) < 0 && errno != EINTR) {
            overTime = true; // cannot wait any more; treat it as the deadline
            break;
        }
        if (outAt >= 0 && fds[size_t(outAt)].revents != 0)
            drain(outRead, out);
        if (errAt >= 0 && fds[size_t(errAt)].revents != 0)
            drain(errRead, err);
        if (out.size() + err.size() > kOutputLimit) {
            overSize = true;
            break;
        }
        if (!exited)
            exited = exitAt >= 0 ? fds[size_t(exitAt)].revents != 0 : hasExited(pid);
    }

    if (overTime || overSize) {
        // The group first, so that a script's sleep or an lsof helper cannot keep the pipes open.
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
    outRead.reset();
    errRead.reset();
    const std::optional<int> status = exited ? waitBlocking(pid) : reapKilled(pid, exitFd, kReapWait);

    const auto failed = [&path](const QString &why) {
        qCInfo(lcScan).noquote() << why;
        return TarnwickError::toolFailed(why);
    };
    if (overSize)
        return failed(QStringLiteral("%1 printed more than %2 MiB").arg(path, mebibytes(kOutputLimit)));
    if (overTime)
        return failed(QStringLiteral("%1 did not finish within %2 s").arg(path, seconds(timeLimit)));
    if (!status && exited)
        return failed(QStringLiteral("The exit status of %1 was lost").arg(path));
    if (status && WIFEXITED(*status)) {
        // fromUtf8 replaces every invalid sequence with U+FFFD.
        return ProcessResult { WEXITSTATUS(*status), QString::fromUtf8(out), QString::fromUtf8(err) };
    }
    const int signal = status && WIFSIGNALED(*status) ? WTERMSIG(*status) : SIGKILL;
    const char *description = ::sigdescr_np(signal);
    return failed(QStringLiteral("%1 was ended by signal %2 (%3)")
                      .arg(path)
                      .arg(signal)
                      .arg(QString::fromUtf8(description ? description : "unknown")));
}

} // namespace ProcessRunner
