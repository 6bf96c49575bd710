// tarnwick-poll-bench: what a poll costs with the popover closed and nothing changed, beside one run
// of lsof and ps, a full scan with them and a full scan without them, at three desktop loads.
//
//   tarnwick-poll-bench [--runs N] [--ticks N]
//
// The loads are made here, in a PID, network and mount namespace of the bench's own (root, or
// CAP_SYS_ADMIN): sleeping processes holding open files, 20 of them listening, so lsof and ps see
// these processes and nothing else on the machine. Without the namespaces the bench says so and
// measures in the machine's own, where every figure also pays for whatever else runs.
//
// CPU is user + system time: the bench's own threads (clock_gettime(CLOCK_PROCESS_CPUTIME_ID)) and its
// reaped children (getrusage(RUSAGE_CHILDREN)); "% of a core" is per poll at the 3 s interval. A poll is
// the real model's: TarnwickModel on the real scanner, polled through its interval seam. Not a test:
// nothing is asserted.
#include "ListenerWatch.h"
#include "PortChangeWatch.h"
#include "PortDiscovery.h"
#include "PortScanner.h"
#include "ProcessRunner.h"
#include "TarnwickModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <net/if.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace std::chrono_literals;

namespace {

constexpr int kListeners = 20;
constexpr double kRealIntervalMs = 3000;
constexpr auto kBenchInterval = 100ms;

struct Load {
    int processes;
    int openFiles;
};

double ownCpuMs()
{
    timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double childrenCpuMs()
{
    rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double allCpuMs()
{
    return ownCpuMs() + childrenCpuMs();
}

// CPU per call of `work`, median of `runs` calls after one to warm caches.
double cpuPerRun(int runs, const std::function<void()> &work)
{
    work();
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double before = allCpuMs();
        work();
        ms.push_back(allCpuMs() - before);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void runEventsFor(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        runEventsFor(10ms);
    }
    return true;
}

// PID, network and mount namespaces of our own, with /proc for the new PID namespace and the loopback
// up. Returns in the child, which is PID 1 there; the parent waits for it and exits with its status.
// False, in the one process, when the kernel refuses.
bool enterNamespaces()
{
    if (::unshare(CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWNS) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
        std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        std::perror("tarnwick-poll-bench: mount");
        std::exit(1);
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0) {
        request.ifr_flags = short(request.ifr_flags | IFF_UP);
        ::ioctl(fd, SIOCSIFFLAGS, &request);
    }
    if (fd >= 0)
        ::close(fd);
    return true;
}

// The sleeping processes of one load.
class Desktop {
public:
    Desktop() = default;
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;
    ~Desktop() { clear(); }

    pid_t spawn(int files, std::optional<int> port)
    {
        const QByteArray filesText = QByteArray::number(files);
        const QByteArray portText = port ? QByteArray::number(*port) : QByteArray();
        std::vector<char *> argv { const_cast<char *>(SLEEPER_PATH), const_cast<char *>(filesText.constData()) };
        if (port)
            argv.push_back(const_cast<char *>(portText.constData()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        if (posix_spawn(&pid, SLEEPER_PATH, &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pid > 0)
            m_pids.push_back(pid);
        return pid;
    }

    void stop(pid_t pid)
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        m_pids.erase(std::remove(m_pids.begin(), m_pids.end(), pid), m_pids.end());
    }

    void clear()
    {
        for (const pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
        m_pids.clear();
    }

    // Every sleeper holds its descriptors (and its socket) once its fd directory has this many entries.
    bool ready(int files) const
    {
        for (const pid_t pid : m_pids) {
            const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
            if (fds.entryList(QDir::System | QDir::NoDotAndDotDot).size() < files + 3)
                return false;
        }
        return true;
    }

private:
    std::vector<pid_t> m_pids;
};

int processCount()
{
    int count = 0;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        name.toInt(&ok);
        count += ok;
    }
    return count;
}

// The number of lines of `lsof -n -P` without its header: the open files as lsof counts them
// (descriptors, mappings, working and root directories, program text).
int openFilesAsLsofCounts(const QString &lsof, const QStringList &extra = {})
{
    const ProcessResult result
        = ProcessRunner::run(lsof, QStringList { QStringLiteral("-n"), QStringLiteral("-P") } + extra).valueOr({});
    return std::max(0, int(result.stdOut.count(QLatin1Char('\n'))) - 1);
}

struct Figures {
    int processes = 0;
    int openFiles = 0;
    double tick = 0;
    int ticks = 0;
    int scansDuringTicks = 0;
    double watch = 0;
    double check = 0;
    double tools = 0;
    double toolScan = 0;
    double nativeScan = 0;
    double titleUpMs = 0;
    double titleDownMs = 0;
};

QString percent(double ms)
{
    return QString::number(ms / kRealIntervalMs * 100, 'f', ms / kRealIntervalMs * 100 < 0.1 ? 3 : 1)
        + QLatin1Char('%');
}

Figures measureLoad(const Load &load, int runs, int ticks, const QString &configDir)
{
    Figures f;
    const PortTools tools = PortTools::system();
    PortTools noTools = tools;
    noTools.lsof = QDir(configDir).filePath(QStringLiteral("no-lsof"));
    noTools.ps = QDir(configDir).filePath(QStringLiteral("no-ps"));

    // Open files per sleeper beyond those any process has, from one sleeper with none.
    int base = 11;
    {
        Desktop probe;
        const pid_t pid = probe.spawn(0, std::nullopt);
        waitFor([&] { return probe.ready(0); }, 5000);
        base = std::max(1, openFilesAsLsofCounts(tools.lsof, { QStringLiteral("-p"), QString::number(pid) }));
    }
    Desktop desktop;
    const int perProcess = std::max(0, (load.openFiles + load.processes / 2) / load.processes - base);
    for (int i = 0; i < load.processes; ++i)
        desktop.spawn(perProcess, i < kListeners ? std::optional<int>(0) : std::nullopt);
    waitFor([&] { return desktop.ready(perProcess); }, 60000);
    f.processes = processCount();
    f.openFiles = openFilesAsLsofCounts(tools.lsof);

    f.tools = cpuPerRun(runs, [&] {
        ProcessRunner::run(tools.lsof, PortDiscovery::lsofArguments());
        ProcessRunner::run(tools.ps, PortDiscovery::psArguments());
    });
    PortScanner withTools(configDir, tools);
    f.toolScan = cpuPerRun(runs, [&] { withTools.snapshot(); });
    PortScanner native(configDir, noTools);
    f.nativeScan = cpuPerRun(runs, [&] { native.snapshot(); });
    f.watch = cpuPerRun(runs * 10, [] { ListenerWatch::listeners(); });
    {
        PortChangeWatch check;
        const TarnwickResult<quint64> baseline = PortChangeWatch::baseline();
        check.rebase(baseline ? std::optional<quint64>(*baseline) : std::nullopt, withTools.snapshot());
        f.check = cpuPerRun(runs * 10, [&] { check.check(); });
    }

    // The model as the application runs it, with the popover closed.
    auto scanner = std::make_shared<PortScanner>(configDir, tools);
    TarnwickModel model(std::nullopt, scanner);
    QString title;
    model.setOnUpdateTitle([&](const QString &text) { title = text; });
    int scans = 0;
    QObject::connect(&model, &TarnwickModel::scanStarted, [&] { ++scans; });
    model.setPollInterval(kBenchInterval);
    model.startPolling();
    runEventsFor(kBenchInterval * 3);
    waitFor([&] { return !model.isScanning(); }, 60000);
    runEventsFor(kBenchInterval * 2);
    waitFor([&] { return !model.isScanning(); }, 60000);
    // The loop wakes for the model's timer alone, so the figure is the poll and nothing of the bench's.
    int ticked = 0;
    QEventLoop polling;
    QTimer *timer = model.findChild<QTimer *>();
    if (!timer)
        return f;
    QObject::connect(timer, &QTimer::timeout, &polling, [&] {
        if (++ticked > ticks)
            polling.quit();
    });
    scans = 0;
    double before = 0;
    // Counted from the first tick to the one after the last, so each counted poll has run.
    QObject::connect(timer, &QTimer::timeout, &polling, [&] {
        if (ticked == 1)
            before = allCpuMs();
    });
    polling.exec();
    ticked -= 1;
    f.tick = (allCpuMs() - before) / std::max(1, ticked);
    f.ticks = ticked;
    f.scansDuringTicks = scans;

    // A development server comes and goes: how long until the title says so.
    const QString before1 = title.isEmpty() ? model.title() : title;
    QElapsedTimer clock;
    clock.start();
    const pid_t dev = desktop.spawn(0, 3000);
    waitFor([&] { return model.title() != before1; }, 60000);
    f.titleUpMs = double(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    desktop.stop(dev);
    waitFor([&] { return model.title() == before1; }, 60000);
    f.titleDownMs = double(clock.nsecsElapsed()) / 1e6;
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 7;
    int ticks = 50;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--ticks"))
            ticks = std::max(1, std::atoi(argv[i + 1]));
    }
    // Before any thread exists: the namespaces are entered by a fork.
    const bool isolated = enterNamespaces();
    QCoreApplication app(argc, argv);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.filePath(QStringLiteral("xdg")).toLocal8Bit());

    const PortTools tools = PortTools::system();
    std::printf("Idle poll: a closed-popover poll with nothing changed, beside lsof + ps and full scans\n");
    std::printf("tools: lsof %s, ps %s; %d listeners per load; poll measured over %d polls at %lld ms, "
                "%% of a core at the 3 s interval\n",
        qPrintable(tools.lsof), qPrintable(tools.ps), kListeners, ticks, qlonglong(kBenchInterval.count()));
    if (!isolated)
        std::printf("NOTE: no private namespaces here (needs root); the figures include every other process on "
                    "the machine\n");
    std::printf("\n| load (processes / open files) | closed-popover poll | lsof+ps alone | full scan, lsof+ps | "
                "full scan, native | socket list / whole check | title after a dev server starts / stops |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Load &load : { Load { 250, 2000 }, Load { 500, 12000 }, Load { 1200, 40000 } }) {
        const Figures f = measureLoad(load, runs, ticks, config.path());
        std::printf("| %d / %.1fk | %.3f ms (%s)%s | %.1f ms (%s) | %.1f ms (%s) | %.1f ms (%s) | %.3f / %.3f ms | "
                    "%.0f / %.0f ms |\n",
            f.processes, f.openFiles / 1000.0, f.tick, qPrintable(percent(f.tick)),
            f.scansDuringTicks ? qPrintable(QStringLiteral(", %1 scans").arg(f.scansDuringTicks)) : "", f.tools,
            qPrintable(percent(f.tools)), f.toolScan, qPrintable(percent(f.toolScan)), f.nativeScan,
            qPrintable(percent(f.nativeScan)), f.watch, f.check, f.titleUpMs, f.titleDownMs);
        std::fflush(stdout);
    }
    std::printf("\nThe title figures are wall time at a %lld ms poll: at most one poll interval plus one full scan.\n",
        qlonglong(kBenchInterval.count()));
    return 0;
}
