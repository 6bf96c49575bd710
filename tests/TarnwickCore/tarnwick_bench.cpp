// tarnwick-bench: how long discovery takes, beside the time the tools alone take.
//
//   tarnwick-bench [--runs N]
//   tarnwick-bench --fd-walk [--runs N]     only the floor of native discovery: the median wall time of
//                                           reading every link under /proc/*/fd, printed in ms
//
// 1. This machine: snapshot() against the real lsof and ps, with a few listening sockets of
//    the bench's own so that lsof has output and ps runs, beside lsof plus ps run the same
//    way (through the same process runner, one after the other).
// 2. A synthetic listing of 5,000 processes and 500 sockets: the parsing alone, then a full
//    scan through fake tools that print the listing, beside those fake tools alone.
// Prints the median and minimum of N runs (wall time). Not a test: nothing is asserted.
#include "PortDiscovery.h"
#include "PortScanner.h"
#include "ProcessRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

struct Figures {
    double median = 0;
    double min = 0;
};

Figures measure(int runs, const std::function<void()> &work)
{
    work(); // warm caches and the page cache before timing
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    return { median, ms.front() };
}

void report(const char *label, int runs, const Figures &f)
{
    std::printf("  %-44s median %9.3f ms   min %9.3f ms   (%d runs)\n", label, f.median, f.min, runs);
}

// Listening sockets held by the bench itself for the real-machine figures.
std::vector<int> openListeners(int count)
{
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        fds.push_back(fd);
    }
    return fds;
}

// 5,000 ps rows; 500 sockets over 400 processes (the first 100 with an IPv4 and an IPv6
// socket on one port, which discovery joins), in lsof's field form with its fd lines.
std::pair<QByteArray, QByteArray> syntheticListing()
{
    const char *names[] { "node", "python3", "postgres", "nginx", "sshd", "java", "redis-server", "ruby", "cupsd",
        "deno" };
    QByteArray ps;
    for (int pid = 1000; pid < 6000; ++pid) {
        const char *name = names[pid % 10];
        ps += QByteArray::number(pid).rightJustified(7) + ' '
            + QByteArray::number(1000 + pid * 37 % 900000).rightJustified(8) + " /usr/bin/" + name + " --config /etc/"
            + name + "/instance-" + QByteArray::number(pid) + ".conf --verbose --listen 127.0.0.1\n";
    }
    QByteArray lsof;
    int sockets = 0;
    for (int i = 0; sockets < 500; ++i) {
        const int pid = 1000 + i * 12;
        const QByteArray port = QByteArray::number(i % 3 ? 20000 + i : 3000 + i);
        lsof += "p" + QByteArray::number(pid) + "\nc" + names[pid % 10] + "\nf" + QByteArray::number(10 + i % 7)
            + "\nn*:" + port + "\n";
        ++sockets;
        if (i < 100) {
            lsof += "f" + QByteArray::number(11 + i % 7) + "\nn[::]:" + port + "\n";
            ++sockets;
        }
    }
    return { lsof, ps };
}

// Every descriptor link of every process, read and dropped: what any owner search that looks at every
// descriptor costs at least (ss -p does the same walk).
int walkEveryDescriptor()
{
    int links = 0;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return 0;
    while (const dirent *process = ::readdir(proc)) {
        if (process->d_name[0] < '1' || process->d_name[0] > '9')
            continue;
        char path[300];
        std::snprintf(path, sizeof path, "/proc/%s/fd", process->d_name);
        const int fdDir = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fdDir < 0)
            continue;
        DIR *fds = ::fdopendir(fdDir);
        if (!fds) {
            ::close(fdDir);
            continue;
        }
        while (const dirent *fd = ::readdir(fds)) {
            char link[64];
            if (fd->d_name[0] != '.' && ::readlinkat(fdDir, fd->d_name, link, sizeof link) > 0)
                ++links;
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return links;
}

QString writeTool(const QString &dir, const QString &name, const QString &listing)
{
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\nexec cat '" + listing.toUtf8() + "'\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 30;
    bool walkOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, atoi(argv[i + 1]));
        else if (QByteArray(argv[i]) == "--fd-walk")
            walkOnly = true;
    }
    if (walkOnly) {
        std::printf("%.3f\n", measure(runs, [] { walkEveryDescriptor(); }).median);
        return 0;
    }

    const PortTools tools = PortTools::system();
    std::printf("tools: lsof %s, ps %s\n", qPrintable(tools.lsof), qPrintable(tools.ps));

    std::printf("\nThis machine (the bench holds 20 listening sockets of its own):\n");
    const std::vector<int> sockets = openListeners(20);
    QTemporaryDir config;
    PortScanner scanner(config.path(), tools);
    const PortSnapshot sample = scanner.snapshot();
    const int processes = int(
        PortDiscovery::parseProcessTable(ProcessRunner::run(tools.ps, PortDiscovery::psArguments()).valueOr({}).stdOut)
            .size());
    std::printf(
        "  %lld entries listed, %d processes in the process table\n", qlonglong(sample.entries.size()), processes);
    report("lsof + ps alone", runs, measure(runs, [&] {
        ProcessRunner::run(tools.lsof, PortDiscovery::lsofArguments());
        ProcessRunner::run(tools.ps, PortDiscovery::psArguments());
    }));
    report("snapshot()", runs, measure(runs, [&] { scanner.snapshot(); }));
    for (const int fd : sockets)
        ::close(fd);

    std::printf("\nSynthetic listing (5,000 processes, 500 sockets):\n");
    const auto [lsofText, psText] = syntheticListing();
    QTemporaryDir dir;
    const QString lsofFile = dir.filePath("lsof.txt"), psFile = dir.filePath("ps.txt");
    for (const auto &[path, bytes] : { std::pair(lsofFile, lsofText), std::pair(psFile, psText) }) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    const QString lsof = QString::fromUtf8(lsofText), ps = QString::fromUtf8(psText);
    const QList<PortEntry> parsed = PortDiscovery::parseListeners(lsof, PortDiscovery::parseProcessTable(ps));
    std::printf("  %lld bytes of lsof output, %lld bytes of ps output, %lld entries\n", qlonglong(lsofText.size()),
        qlonglong(psText.size()), qlonglong(parsed.size()));

    const int parseRuns = runs * 10;
    report(
        "parse ps table, every process", parseRuns, measure(parseRuns, [&] { PortDiscovery::parseProcessTable(ps); }));
    report("parse ps table, listed pids only", parseRuns,
        measure(parseRuns, [&] { PortDiscovery::parseProcessTable(ps, PortDiscovery::listedPids(lsof)); }));
    // What a scan does with the two listings.
    report("parse ps table + lsof listing, sort", parseRuns, measure(parseRuns, [&] {
        PortDiscovery::parseListeners(lsof, PortDiscovery::parseProcessTable(ps, PortDiscovery::listedPids(lsof)));
    }));

    PortTools fake;
    fake.lsof = writeTool(dir.path(), "lsof", lsofFile);
    fake.ps = writeTool(dir.path(), "ps", psFile);
    fake.kill = tools.kill;
    PortScanner fakeScanner(config.path(), fake);
    report("fake lsof + ps alone", runs, measure(runs, [&] {
        ProcessRunner::run(fake.lsof, PortDiscovery::lsofArguments());
        ProcessRunner::run(fake.ps, PortDiscovery::psArguments());
    }));
    report("scanListeningPorts() through fake tools", runs, measure(runs, [&] { fakeScanner.scanListeningPorts(); }));
    report("snapshot() through fake tools", runs, measure(runs, [&] { fakeScanner.snapshot(); }));
    return 0;
}
