/*
 * Tests port discovery from its text parsers up to whole scans of real listeners. Listing text
 * goes through the process table and listener parsers, and the resulting entries are flattened to
 * strings so that table rows can state them, order included. Grouping and other users' sockets are
 * tested on made-up data, the process runner on small shell scripts, and the scanner on fake
 * tools, system tools and kernel lists. Environment, signal handling and descriptors belong to the
 * whole process, so tests that change them undo this before their first check that could return
 * early.
 */
#include "CoreTestSupport.h"
#include "PortDiscovery.h"
#include "PortGrouping.h"
#include "PortLogic.h"
#include "PortScanner.h"
#include "ProcDiscovery.h"
#include "ProcessDetails.h"
#include "ProcessRunner.h"
#include "TestNetwork.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>
#include <vector>

#include <cerrno>
#include <chrono>
#include <cmath>

#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

using CoreTest::entriesOfPid;
using CoreTest::Listener;
using CoreTest::writeScript;

namespace {

// One entry as "port pid process|command|memory|dev|protected", so table rows stay readable.
QString describe(const PortEntry &e)
{
    // An example is "3000 4242 node|node app.js|1|dev|-". Memory is printed in its shortest form,
    // so 2.0 reads as "2" and unknown memory as "0".
    return QStringLiteral("%1 %2 %3|%4|%5|%6|%7")
        .arg(e.port)
        .arg(e.pid)
        .arg(e.process, e.command)
        .arg(e.memoryMB)
        .arg(e.isDev ? "dev" : "-", e.isProtected ? "locked" : "-");
}

// Keeps the order of the entries, so comparing the result also checks the sorting.
QStringList describe(const QList<PortEntry> &entries)
{
    QStringList out;
    for (const PortEntry &e : entries)
        out << describe(e);
    return out;
}

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened gives the same empty result as an empty one;
    // processGoneOrZombie() takes that as "the process is gone".
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A process that has ended: no /proc entry, or one in state Z waiting for its parent (init here).
bool processGoneOrZombie(const QString &pid)
{
    const QByteArray stat = readFile("/proc/" + pid + "/stat");
    // The name in parentheses may itself hold blanks and parentheses, so the last ')' marks its
    // end. In "42 (a) b) Z 1" the state letter stands two characters after it.
    const qsizetype close = stat.lastIndexOf(')');
    return stat.isEmpty() || (close > 0 && stat.mid(close + 2, 1) == "Z");
}

// Ends the last line with a newline as well, as the tools do; an empty list becomes one blank
// line, which the parsers must pass over.
QString lines(const QStringList &l)
{
    return l.join('\n') + '\n';
}

} // namespace

class TestPortDiscovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseListeners_data();
    void parseListeners();
    void processTableLaterLineWins();
    void socketAddresses_data();
    void socketAddresses();
    void reachableFromNetwork_data();
    void reachableFromNetwork();
    void otherUsersListeners_data();
    void otherUsersListeners();

    void runnerResults_data();
    void runnerResults();
    void runnerDrainsBothPipes();
    void runnerNeverSearchesPath();
    void runnerUnfinishedRunsGiveNoOutput_data();
    void runnerUnfinishedRunsGiveNoOutput();
    void runnerChildInheritsNoDescriptor();
    void systemToolsIgnorePath();

    void scanWithFakeTools_data();
    void scanWithFakeTools();

    void runnerWithSigchldIgnored();
    void runnerGivesToolsACleanEnvironment();
    void runnerFailsPastTheOutputCap();

    void groupOwners_data();
    void groupOwners();

    void realDualStackListenerIsOneEntry();
    void realSharedPortIsOneRow_data();
    void realSharedPortIsOneRow();
    void realPortBelow80IsIgnored();
    void realListenerHasAddressesOwnerAndFolder();

private Q_SLOTS:
    // QTest runs this slot before the tests, wherever it is declared.
    void initTestCase();
};

// The listeners of this test are the only ones it sees, whatever else listens on the machine.
void TestPortDiscovery::initTestCase()
{
    // Only a warning, since the scans of real listeners are filtered by pid or by port before they
    // are checked.
    if (!TestSupport::enterPrivateNetwork())
        qWarning("no private network namespace (needs root): other listeners on this machine may show");
}

// A process that ignores SIGCHLD (as some supervisors leave it) gets children the kernel reaps itself:
// no run could learn a status, and every one would read as exit 0. The runner sets it back.
void TestPortDiscovery::runnerWithSigchldIgnored()
{
    struct sigaction before { };
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    QCOMPARE(::sigaction(SIGCHLD, &ignore, &before), 0);
    QTemporaryDir dir;
    const QString failing = writeScript(dir.path(), "failing", "echo no >&2\nexit 3");
    const TarnwickResult<ProcessResult> result = ProcessRunner::run(failing, {});
    // The disposition the run left behind is read first, then the old one is put back, and only
    // then come the checks. A failing check returns at once and would otherwise leave SIGCHLD
    // changed for the tests that follow.
    struct sigaction after { };
    ::sigaction(SIGCHLD, nullptr, &after);
    ::sigaction(SIGCHLD, &before, nullptr);
    QVERIFY2(result, result ? "" : qPrintable(result.error().errorDescription()));
    QCOMPARE(result->exitCode, 3);
    QCOMPARE(result->stdErr, QStringLiteral("no\n"));
    // The test set SIG_IGN, so finding SIG_DFL here shows that the run itself changed it.
    QVERIFY(after.sa_handler == SIG_DFL);
    // Set back once, nothing to do the next time.
    QVERIFY(!ProcessRunner::restoreChildSignal());
}

// What ps and lsof read from the environment to print otherwise never reaches them; the locale does.
void TestPortDiscovery::runnerGivesToolsACleanEnvironment()
{
    const QList<QByteArray> dropped { "COLUMNS", "LINES", "PS_PERSONALITY", "PS_FORMAT", "LSOFDEVCACHE",
        "LSOFPERSDCPATH", "CMD_ENV", "POSIXLY_CORRECT", "PROCPS_USERLEN" };
    const QList<QByteArray> kept { "LC_ALL", "LANG", "TARNWICK_TEST_KEPT" };
    // nullopt records that a variable was not set at all, so it can be unset again instead of
    // being left behind empty.
    QHash<QByteArray, std::optional<QByteArray>> before;
    for (const QByteArray &name : dropped + kept) {
        before.insert(name,
            qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData())) : std::nullopt);
        // One value serves for all names: it is a usable locale for LC_ALL and LANG, and the
        // output can be searched for "NAME=C.UTF-8" in every case.
        qputenv(name.constData(), "C.UTF-8");
    }
    QTemporaryDir dir;
    const QString env = writeScript(dir.path(), "env", "env");
    const TarnwickResult<ProcessResult> result = ProcessRunner::run(env, {});
    // Restored before the first check, so that a failure does not leave the changed variables to
    // later tests.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        *it ? qputenv(it.key().constData(), **it) : qunsetenv(it.key().constData());
    QVERIFY(result);
    const QStringList lines = result->stdOut.split(QLatin1Char('\n'));
    for (const QByteArray &name : dropped)
        QVERIFY2(!lines.contains(QString::fromLatin1(name + "=C.UTF-8")), name.constData());
    for (const QByteArray &name : kept)
        QVERIFY2(lines.contains(QString::fromLatin1(name + "=C.UTF-8")), name.constData());

    // And the real ps under them: whole command lines and memory, as without them.
    Listener listener;
    QVERIFY(listener.start({ "a-recognisable-argument-longer-than-twelve-columns" }));
    // Had they reached ps, a width of 12 could cut the command line and a format of "pid" would
    // drop the memory and command columns. The checks on command and memory below would then fail.
    qputenv("COLUMNS", "12");
    qputenv("PS_PERSONALITY", "bsd");
    qputenv("PS_FORMAT", "pid");
    QTemporaryDir state;
    const QList<PortEntry> entries = entriesOfPid(PortScanner(state.path()).scanListeningPorts(), listener.pid());
    qunsetenv("COLUMNS");
    qunsetenv("PS_PERSONALITY");
    qunsetenv("PS_FORMAT");
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().command, listener.commandLine());
    QVERIFY(entries.first().memoryMB > 0);
}

// A tool that prints without end is cut off at the cap and the run fails, rather than growing the
// program's memory with it.
void TestPortDiscovery::runnerFailsPastTheOutputCap()
{
    QTemporaryDir dir;
    // `exec` makes head the tool's own process instead of a child of the shell. 80 MiB is well
    // past the cap of 64 MiB.
    const QString flood = writeScript(dir.path(), "flood", "exec head -c 80M /dev/zero");
    // The limit of 30 seconds leaves room for the output cap to be reached first; the error text
    // below tells the two endings apart.
    const TarnwickResult<ProcessResult> result = ProcessRunner::run(flood, {}, std::chrono::seconds(30));
    QVERIFY(!result);
    QCOMPARE(result.error().kind(), TarnwickError::Kind::toolFailed);
    QCOMPARE(result.error().errorDescription(), QStringLiteral("%1 printed more than 64 MiB").arg(flood));
    // Just under the cap is a run like any other.
    const QString large = writeScript(dir.path(), "large", "exec head -c 63M /dev/zero");
    const TarnwickResult<ProcessResult> under = ProcessRunner::run(large, {}, std::chrono::seconds(30));
    QVERIFY(under);
    // Each zero byte decodes to one character, so the length in characters equals the 66060288
    // bytes written.
    QCOMPARE(under->stdOut.size(), qsizetype(63) * 1024 * 1024);
}

// Owners of one port from a listing, and a process tree: "pid:parent" per process; the rows that come
// out as "port pid [pids] memory".
void TestPortDiscovery::groupOwners_data()
{
    QTest::addColumn<QStringList>("owners"); // "port pid memory"
    QTest::addColumn<QStringList>("tree"); // "pid:parent"
    QTest::addColumn<QStringList>("expected");

    // 10 + 2.5 + 2.5 gives 15. The pid list starts with the row's own pid, followed by the others
    // in ascending order.
    QTest::addRow("master and workers: the master, memory summed")
        << QStringList { "3000 501 10", "3000 502 2.5", "3000 503 2.5" }
        << QStringList { "502:501", "503:501", "501:1" } << QStringList { "3000 501 [501,502,503] 15" };
    // The parent link outranks the number: 700 is the parent of 90, so it leads the row and the
    // list reads [700,90].
    QTest::addRow("a worker with a lower pid than its master (pids wrapped)") << QStringList { "3000 90 1",
        "3000 700 4" } << QStringList { "90:700", "700:1" } << QStringList { "3000 700 [700,90] 5" };
    // 950 reaches 900 only through 920, which has no socket on this port. The search has to go on
    // past such a parent, or 950 would look like a stranger.
    QTest::addRow("through a parent that owns nothing")
        << QStringList { "8000 900 1", "8000 950 1" } << QStringList { "950:920", "920:900", "900:1" }
        << QStringList { "8000 900 [900,950] 2" };
    QTest::addRow("strangers: the lowest pid")
        << QStringList { "5173 610 1", "5173 600 1.5" } << QStringList { "610:1", "600:1" }
        << QStringList { "5173 600 [600,610] 2.5" };
    // 505 has no link in the tree, so the lookup gives nullopt and the walk up from 510 ends
    // there.
    QTest::addRow("a process gone from /proc counts as topmost") << QStringList { "3000 510 1",
        "3000 505 1" } << QStringList { "510:505" } << QStringList { "3000 505 [505,510] 2" };
    // 502 is a child of 501, but the ports differ, so being related does not join them.
    QTest::addRow("ports apart stay apart") << QStringList { "3000 501 1", "3001 502 1" } << QStringList { "502:501" }
                                            << QStringList { "3000 501 [501] 1", "3001 502 [502] 1" };
    // Each is the other's parent, so there is no topmost process. The walk must still end, and the
    // lowest pid takes the row.
    QTest::addRow("a cycle in a racing /proc ends")
        << QStringList { "3000 801 1", "3000 802 1" } << QStringList { "801:802", "802:801" }
        << QStringList { "3000 801 [801,802] 2" };
}

void TestPortDiscovery::groupOwners()
{
    QFETCH(QStringList, owners);
    QFETCH(QStringList, tree);
    QFETCH(QStringList, expected);
    QList<PortEntry> entries;
    // Name and address are the same for every owner, so only port, pid, memory and the tree decide
    // the result.
    for (const QString &owner : owners) {
        const QStringList f = owner.split(' ');
        PortEntry e;
        e.port = f[0].toLongLong();
        e.pid = f[1].toInt();
        e.memoryMB = f[2].toDouble();
        e.process = QStringLiteral("node");
        e.addresses = { QStringLiteral("127.0.0.1") };
        entries << e;
    }
    QHash<qint32, qint32> parents;
    for (const QString &link : tree)
        parents.insert(link.section(':', 0, 0).toInt(), link.section(':', 1).toInt());
    // A pid without a link gives nullopt, which stands for a process that has left /proc.
    const QList<PortEntry> rows = PortGrouping::groupOwners(entries, [&](qint32 pid) -> std::optional<qint32> {
        if (!parents.contains(pid))
            return std::nullopt;
        return parents.value(pid);
    });
    QStringList got;
    for (const PortEntry &e : rows) {
        QStringList pids;
        for (const qint32 pid : e.pids)
            pids << QString::number(pid);
        got << QStringLiteral("%1 %2 [%3] %4").arg(e.port).arg(e.pid).arg(pids.join(',')).arg(e.memoryMB);
        // The row's own pid is part of `pids`, so the extra owners are one fewer.
        QCOMPARE(e.extraOwners(), int(e.pids.size()) - 1);
    }
    QCOMPARE(got, expected);
}

void TestPortDiscovery::parseListeners_data()
{
    QTest::addColumn<QStringList>("lsof");
    QTest::addColumn<QStringList>("ps");
    QTest::addColumn<QStringList>("expected");

    // The fields are pid, resident memory in KiB and command line. 1536 KiB therefore shows as 1.5
    // and 2048 as 2 in the expected rows.
    const QStringList ps { "4242 1536 node /srv/app/server.js --port 3000", "100 2048 postgres -D /db",
        "200 1024 postgres: writer" };

    // Port and pid together make an entry, so the second socket adds an address to the first entry
    // and no row of its own.
    QTest::addRow("IPv4 and IPv6 of one process join") << QStringList { "p4242", "cnode", "f23", "n*:3000", "f24",
        "n[::1]:3000" } << ps << QStringList { "3000 4242 node|node /srv/app/server.js --port 3000|1.5|dev|-" };
    // The parser leaves two pids on one port as two entries; joining them is the work of
    // groupOwners().
    QTest::addRow("two processes on one port")
        << QStringList { "p100", "cpostgres", "n127.0.0.1:5432", "p200", "cpostgres", "n127.0.0.1:5432" } << ps
        << QStringList { "5432 100 postgres|postgres -D /db|2|dev|-", "5432 200 postgres|postgres: writer|1|dev|-" };
    QTest::addRow("one process on two ports")
        << QStringList { "p4242", "cnode", "n*:3000", "n127.0.0.1:9229" } << ps
        << QStringList { "3000 4242 node|node /srv/app/server.js --port 3000|1.5|dev|-",
               "9229 4242 node|node /srv/app/server.js --port 3000|1.5|dev|-" };
    // 79 and 80 sit on either side of the limit. With no ps data the short name serves as the
    // command and memory is 0.
    QTest::addRow("ports below 80 dropped, 80 kept") << QStringList { "p9", "csshd", "n*:22", "n*:79", "n*:80" }
                                                     << QStringList() << QStringList { "80 9 sshd|sshd|0|dev|-" };
    QTest::addRow("socket before any p line")
        << QStringList { "n*:3000", "p9", "cx", "n*:3001" } << QStringList() << QStringList { "3001 9 x|x|0|dev|-" };
    // The text after the last colon has to be a number that fits: the last case has 20 digits,
    // more than a 64-bit integer holds.
    QTest::addRow("no numeric port") << QStringList { "p9", "cx", "n*:*", "n[::1]:", "nlocalhost", "n*:http",
        "n*:99999999999999999999" } << QStringList()
                                     << QStringList();
    // "process" fills in for a missing name, but it is not copied into the command, which stays
    // empty.
    QTest::addRow("missing c line, pid not in ps")
        << QStringList { "p9", "n*:3000" } << QStringList() << QStringList { "3000 9 process||0|dev|-" };
    QTest::addRow("missing c line, pid in ps") << QStringList { "p4242",
        "n*:3000" } << ps << QStringList { "3000 4242 process|node /srv/app/server.js --port 3000|1.5|dev|-" };
    QTest::addRow("pid not in ps: short name as command")
        << QStringList { "p77", "cnginx", "n*:10080" } << ps << QStringList { "10080 77 nginx|nginx|0|-|-" };
    // Pid 10 has no name line of its own and must not inherit "node" from pid 9.
    QTest::addRow("name resets at each p line") << QStringList { "p9", "cnode", "p10", "n*:10080" } << QStringList()
                                                << QStringList { "10080 10 process||0|-|-" };
    // "p12x" and a bare "p" are no pids. Ports 3001 and 3002 are dropped, since keeping the
    // previous pid would hand them to process 9.
    QTest::addRow("bad p line skips sockets until the next good one")
        << QStringList { "p9", "cnode", "n*:3000", "p12x", "cdeno", "n*:3001", "p", "n*:3002", "p11", "n*:3003" }
        << QStringList() << QStringList { "3000 9 node|node|0|dev|-", "3003 11 process||0|dev|-" };
    QTest::addRow("same key twice across p blocks") << QStringList { "p9", "cx", "n*:3000", "p9", "cx", "n[::]:3000" }
                                                    << QStringList() << QStringList { "3000 9 x|x|0|dev|-" };
    // "x:9999" looks like a socket, but only lines that start with "n" carry one.
    QTest::addRow("other lines ignored") << QStringList { "p9", "cx", "f4", "tIPv4", "PTCP", "x:9999", "n*:3000" }
                                         << QStringList() << QStringList { "3000 9 x|x|0|dev|-" };
    // Development rows come first, so 60000 stands before 10000. Within them 3000 comes before 80,
    // so the order is not simply by number.
    QTest::addRow("display order") << QStringList { "p1", "csshd", "n*:10000", "p2", "cnode", "n*:60000", "p3", "cx",
        "n*:3000", "p4", "cx", "n*:80" }
                                   << QStringList()
                                   << QStringList { "3000 3 x|x|0|dev|-", "80 4 x|x|0|dev|-",
                                          "60000 2 node|node|0|dev|-", "10000 1 sshd|sshd|0|-|-" };
    // "p9\r" is not a number and is skipped, whereas a name keeps its "\r", which then also
    // appears in the command taken from it.
    QTest::addRow("carriage returns stay in the text") << QStringList { "p9\r", "p10", "cx\r", "n*:3000" }
                                                       << QStringList() << QStringList { "3000 10 x\r|x\r|0|dev|-" };
}

void TestPortDiscovery::parseListeners()
{
    QFETCH(QStringList, lsof);
    QFETCH(QStringList, ps);
    QFETCH(QStringList, expected);
    // The process table is parsed first because the listener parser looks up command and memory in
    // it by pid.
    const ProcessTable table = PortDiscovery::parseProcessTable(lines(ps));
    QCOMPARE(describe(PortDiscovery::parseListeners(lines(lsof), table)), expected);
}

void TestPortDiscovery::processTableLaterLineWins()
{
    // Pid 500 appears twice and keeps the second line, 2048 KiB or 2 MB. The blank line,
    // "garbage", the lone "12" and the non-numeric memory of 501 add nothing, which leaves one
    // entry.
    const ProcessTable table
        = PortDiscovery::parseProcessTable("500 1024 first\n\n  garbage\n500 2048 second\n12\n501 abc x\n");
    QCOMPARE(table.size(), 1);
    QCOMPARE(table.value(500).command, QStringLiteral("second"));
    QCOMPARE(table.value(500).memoryMB, 2.0);
}

void TestPortDiscovery::socketAddresses_data()
{
    QTest::addColumn<QStringList>("lsof");
    QTest::addColumn<QStringList>("expected"); // "<port> <pid> <addresses joined by ,>" per entry

    QTest::addRow("three socket forms") << QStringList { "p9", "cx", "n*:3000", "p10", "cy", "n127.0.0.1:5432", "p11",
        "cz", "n[::1]:8080" } << QStringList { "3000 9 *", "5432 10 127.0.0.1", "8080 11 ::1" };
    // Addresses are gathered in the order in which the listing gives them.
    QTest::addRow("both loopbacks gather in one entry")
        << QStringList { "p9", "cx", "n127.0.0.1:3000", "n[::1]:3000" } << QStringList { "3000 9 127.0.0.1,::1" };
    // lsof prints "*" for the IPv4 and for the IPv6 wildcard, so the repeated address must be
    // stored once.
    QTest::addRow("both wildcards give one *")
        << QStringList { "p9", "cx", "n*:3000", "n*:3000" } << QStringList { "3000 9 *" };
    QTest::addRow("each port its own addresses") << QStringList { "p9", "cx", "n10.0.0.5:3000", "n127.0.0.1:9229" }
                                                 << QStringList { "3000 9 10.0.0.5", "9229 9 127.0.0.1" };
    // The entry is kept with an empty address, hence the blank at the end of the expected text.
    QTest::addRow("nothing before the colon") << QStringList { "p9", "cx", "n:3000" } << QStringList { "3000 9 " };
}

void TestPortDiscovery::socketAddresses()
{
    QFETCH(QStringList, lsof);
    QFETCH(QStringList, expected);
    QStringList got;
    // An empty process table will do here, since addresses come from the listing alone.
    for (const PortEntry &e : PortDiscovery::parseListeners(lines(lsof), {}))
        got << QStringLiteral("%1 %2 %3").arg(e.port).arg(e.pid).arg(e.addresses.join(u','));
    QCOMPARE(got, expected);
}

void TestPortDiscovery::reachableFromNetwork_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<bool>("reachable");
    QTest::addRow("IPv4 loopback") << QStringList { "127.0.0.1" } << false;
    QTest::addRow("all of 127/8") << QStringList { "127.8.9.10" } << false;
    QTest::addRow("IPv6 loopback") << QStringList { "::1" } << false;
    QTest::addRow("IPv4-mapped loopback") << QStringList { "::ffff:127.0.0.1" } << false;
    QTest::addRow("both loopbacks") << QStringList { "127.0.0.1", "::1" } << false;
    // With no address there is nothing to base a warning on, so the answer is false.
    QTest::addRow("no address known") << QStringList {} << false;
    QTest::addRow("wildcard") << QStringList { "*" } << true;
    QTest::addRow("a LAN address") << QStringList { "192.168.1.20" } << true;
    QTest::addRow("128.0.0.1 is not loopback") << QStringList { "128.0.0.1" } << true;
    QTest::addRow("IPv6 link-local") << QStringList { "fe80::1" } << true;
    QTest::addRow("loopback beside a wildcard") << QStringList { "127.0.0.1", "*" } << true;
    // Text that cannot be read as an address counts as reachable, even "localhost": in doubt the
    // answer is the more cautious one.
    QTest::addRow("text that is no address") << QStringList { "localhost" } << true;
}

void TestPortDiscovery::reachableFromNetwork()
{
    QFETCH(QStringList, addresses);
    QFETCH(bool, reachable);
    PortEntry e;
    e.addresses = addresses;
    QCOMPARE(e.isReachableFromNetwork(), reachable);
}

void TestPortDiscovery::otherUsersListeners_data()
{
    // Kernel sockets as "<address> <port> <uid>", lsof listing lines, and the resulting rows as
    // "<port> <pid> <user> <addresses> <dev>". The own uid is 1000; uid 26 is postgres, 0 root.
    QTest::addColumn<QStringList>("kernel");
    QTest::addColumn<QStringList>("lsof");
    QTest::addColumn<QStringList>("expected");

    // Pid 0 marks a row whose process is not known; the user name takes the place of the process
    // details.
    QTest::addRow("another user's listener becomes a row")
        << QStringList { "127.0.0.1 5432 26" } << QStringList {} << QStringList { "5432 0 postgres 127.0.0.1 dev" };
    // Without a process name only the port number can decide, and 10022 is not a development port.
    QTest::addRow("classified by the port alone")
        << QStringList { "0.0.0.0 10022 0" } << QStringList {} << QStringList { "10022 0 root * -" };
    // Both wildcards turn into the one "*" that lsof would print, while ::1 remains an address of
    // its own.
    QTest::addRow("one row per port for both families") << QStringList { "0.0.0.0 8080 0", ":: 8080 0", "::1 8080 0" }
                                                        << QStringList {} << QStringList { "8080 0 root *,::1 dev" };
    // uid 0 is listed before 26 although its socket comes second in the input.
    QTest::addRow("several owners of one port, in uid order") << QStringList { "10.0.0.5 9000 26",
        "127.0.0.1 9000 0" } << QStringList {} << QStringList { "9000 0 root, postgres 10.0.0.5,127.0.0.1 dev" };
    // A socket with the own uid is left out even when the listing lacks it.
    QTest::addRow("own listeners are the listing's")
        << QStringList { "127.0.0.1 3000 1000" } << QStringList {} << QStringList {};
    // The match is by address and port, not by uid: these sockets belong to uid 0, yet the listing
    // already shows them under pid 42.
    QTest::addRow("a socket the listing has is not repeated")
        << QStringList { "127.0.0.1 3000 0", "::1 3000 0" }
        << QStringList { "p42", "cnode", "n127.0.0.1:3000", "n[::1]:3000" }
        << QStringList { "3000 42 - 127.0.0.1,::1 dev" };
    QTest::addRow("wildcards match the listing's *")
        << QStringList { "0.0.0.0 3000 0", ":: 3000 0" } << QStringList { "p42", "cnode", "n*:3000" }
        << QStringList { "3000 42 - * dev" };
    QTest::addRow("same port, another address: another user's")
        << QStringList { "10.0.0.5 8000 26" } << QStringList { "p42", "cnode", "n127.0.0.1:8000" }
        << QStringList { "8000 42 - 127.0.0.1 dev", "8000 0 postgres 10.0.0.5 dev" };
    QTest::addRow("below 80 dropped") << QStringList { "0.0.0.0 22 0", "0.0.0.0 79 0" } << QStringList {}
                                      << QStringList {};
    // The new rows are sorted in among the listed ones and not appended: 3000 and 5432 go before
    // 60000, and the row that is not for development stays last.
    QTest::addRow("sorted with the listing's rows")
        << QStringList { "127.0.0.1 5432 26", "0.0.0.0 3000 0" }
        << QStringList { "p42", "cnode", "n*:60000", "p43", "csshd", "n*:10000" }
        << QStringList { "3000 0 root * dev", "5432 0 postgres 127.0.0.1 dev", "60000 42 - * dev", "10000 43 - * -" };
}

void TestPortDiscovery::otherUsersListeners()
{
    QFETCH(QStringList, kernel);
    QFETCH(QStringList, lsof);
    QFETCH(QStringList, expected);
    ListenerSockets sockets;
    for (const QString &line : kernel) {
        const QStringList f = line.split(' ');
        ListenerSocket socket;
        // A colon occurs only in the IPv6 addresses of these rows, so it settles the family.
        socket.family = f[0].contains(':') ? AF_INET6 : AF_INET;
        socket.address = f[0];
        socket.port = quint16(f[1].toUInt());
        socket.uid = f[2].toUInt();
        // Numbered from 1 upwards, so no two sockets share an inode.
        socket.inode = quint64(sockets.size() + 1);
        sockets.append(socket);
    }
    // Names are supplied by the test, so the result does not depend on the accounts of the
    // machine.
    const auto name = [](quint32 uid) {
        return uid == 0 ? QStringLiteral("root") : uid == 26 ? QStringLiteral("postgres") : QString::number(uid);
    };
    const QList<PortEntry> listed
        = lsof.isEmpty() ? QList<PortEntry>() : PortDiscovery::parseListeners(lines(lsof), {});
    QStringList got;
    for (const PortEntry &e : PortDiscovery::withOtherUsersListeners(listed, sockets, 1000, name)) {
        // Checked for every row: one without a process has pid 0, and its name, command, memory
        // and folder stay empty instead of holding guesses.
        QCOMPARE(e.hasProcess(), e.pid != 0);
        if (!e.hasProcess()) {
            QCOMPARE(e.process, QString());
            QCOMPARE(e.command, QString());
            QCOMPARE(e.memoryMB, 0.0);
            QCOMPARE(e.cwd, QString());
        }
        got << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(e.port)
                   .arg(e.pid)
                   .arg(e.user.isEmpty() ? QStringLiteral("-") : e.user, e.addresses.join(u','),
                       e.isDev ? QStringLiteral("dev") : QStringLiteral("-"));
    }
    QCOMPARE(got, expected);
}

void TestPortDiscovery::runnerResults_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // A shell in between would split "a b", expand $HOME and *, and might lose the empty argument.
    // The brackets make each argument's limits visible.
    QTest::addRow("arguments passed unchanged, no shell")
        << QByteArray("for a in \"$@\"; do printf '<%s>' \"$a\"; done") << QStringList { "a b", "$HOME", "*", "" } << 0
        << "<a b><$HOME><*><>"
        << "";
    QTest::addRow("exit code and stderr")
        << QByteArray("printf out; printf ' err\\n' >&2; exit 3") << QStringList() << 3 << "out"
        << " err\n";
    // Byte 377 (octal) never occurs in UTF-8, and 303 begins a two-byte character that the stream
    // ends before completing. Both must give a replacement character, the second one too, although
    // no further byte arrives.
    QTest::addRow("invalid UTF-8 replaced") << QByteArray("printf 'a\\377b'; printf '\\303' >&2") << QStringList() << 0
                                            << QString::fromUtf8("a\uFFFDb") << QString::fromUtf8("\uFFFD");
}

void TestPortDiscovery::runnerResults()
{
    QFETCH(QByteArray, script);
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    const TarnwickResult<ProcessResult> result = ProcessRunner::run(writeScript(dir.path(), "tool", script), arguments);
    QVERIFY(result);
    QTEST(result->exitCode, "exitCode");
    QTEST(result->stdOut, "out");
    QTEST(result->stdErr, "err");
}

void TestPortDiscovery::runnerDrainsBothPipes()
{
    // Far more than a pipe buffer on each stream, stderr first: a runner that read stdout to
    // its end before touching stderr would hang here.
    QTemporaryDir dir;
    // 1 MiB per stream is 16 times the usual 64 KiB pipe buffer on Linux, so the tool blocks
    // unless both pipes are emptied side by side.
    const QString tool = writeScript(dir.path(), "chatty",
        "head -c 1048576 /dev/zero | tr '\\0' e >&2\nhead -c 1048576 /dev/zero | tr '\\0' o\nexit 0");
    const TarnwickResult<ProcessResult> result = ProcessRunner::run(tool, {});
    QVERIFY(result);
    QCOMPARE(result->exitCode, 0);
    QCOMPARE(result->stdOut.size(), 1048576);
    QCOMPARE(result->stdErr.size(), 1048576);
    QCOMPARE(result->stdOut.count('o'), 1048576);

    const TarnwickResult<ProcessResult> killed
        = ProcessRunner::run(writeScript(dir.path(), "suicide", "kill -9 $$"), {});
    QVERIFY2(!killed, "a child killed by a signal must not look like success");
}

void TestPortDiscovery::runnerNeverSearchesPath()
{
    QTemporaryDir dir;
    writeScript(dir.path(), "tarnwick-probe-tool", "echo found");
    const QByteArray oldPath = qgetenv("PATH");
    // The directory with the probe tool is put first in PATH, so a search would find it and print
    // "found". PATH is restored before the checks.
    qputenv("PATH", dir.path().toUtf8() + ':' + oldPath);
    const TarnwickResult<ProcessResult> bare = ProcessRunner::run("tarnwick-probe-tool", {});
    qputenv("PATH", oldPath);
    QVERIFY(!bare);
    QCOMPARE(bare.error().kind(), TarnwickError::Kind::toolFailed);

    const TarnwickResult<ProcessResult> missing = ProcessRunner::run(dir.filePath("absent"), {});
    QVERIFY(!missing);
    QCOMPARE(missing.error().errorDescription(),
        QStringLiteral("Could not start %1: %2").arg(dir.filePath("absent"), qt_error_string(ENOENT)));

    // A file written this way has no execute bit. The start then fails with EACCES, even for root,
    // and not with the ENOENT of a missing file.
    QFile plain(dir.filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("#!/bin/sh\necho hi\n");
    plain.close();
    const TarnwickResult<ProcessResult> notExecutable = ProcessRunner::run(plain.fileName(), {});
    QVERIFY(!notExecutable);
    QCOMPARE(notExecutable.error().errorDescription(),
        QStringLiteral("Could not start %1: %2").arg(plain.fileName(), qt_error_string(EACCES)));
}

// A run cut short by a signal or by its time limit must leave nothing to parse, and nothing
// behind: the tool and whatever it started are killed and the tool is reaped.
void TestPortDiscovery::runnerUnfinishedRunsGiveNoOutput_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<QString>("err"); // @ stands for the tool's path

    // The last line stops at "n*:561", which still looks like a whole port. That is why a run
    // ended by a signal must not hand over its output.
    QTest::addRow("killed mid-output") << QByteArray("printf 'p4242\\ncnode\\nf3\\nn*:561'; kill -9 $$") << 10000
                                       << "@ was ended by signal 9 (Killed)";
    QTest::addRow("hung") << QByteArray("printf 'p4242\\n'; sleep 30") << 200 << "@ did not finish within 0.2 s";
    // The tool exits at once, but its background sleep holds the write ends of both pipes, so
    // their end never arrives and only the time limit stops the wait. The child's pid goes to a
    // file for the check afterwards.
    QTest::addRow("exited, but its child keeps the pipes open")
        << QByteArray("sleep 30 &\necho $! > \"$0.child\"\nprintf 'p4242\\n'") << 300
        << "@ did not finish within 0.3 s";
}

void TestPortDiscovery::runnerUnfinishedRunsGiveNoOutput()
{
    QFETCH(QByteArray, script);
    QFETCH(int, limitMs);
    QFETCH(QString, err);
    QTemporaryDir dir;
    // The script records its own pid before anything else, so that the test can look for the
    // process after the run has failed.
    const QString tool = writeScript(dir.path(), "tool", "echo $$ > \"$0.pid\"\n" + script);
    const TarnwickResult<ProcessResult> result = ProcessRunner::run(tool, {}, std::chrono::milliseconds(limitMs));
    QVERIFY(!result);
    QCOMPARE(result.error().kind(), TarnwickError::Kind::toolFailed);
    QCOMPARE(result.error().errorDescription(), err.replace("@", tool));

    // The tool is reaped (a zombie would still take signal 0); what it started is gone too.
    const pid_t pid = pid_t(readFile(tool + ".pid").trimmed().toInt());
    // kill() with pid 0 would address the test's own process group and succeed, so a missing pid
    // file has to fail here first.
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, 0), -1);
    QCOMPARE(errno, ESRCH);
    // Only the row with a background child writes this file. That child is not the test's own to
    // reap, so the check allows it up to 5 seconds and accepts a zombie.
    if (QFileInfo::exists(tool + ".child")) {
        const QString child = QString::fromUtf8(readFile(tool + ".child")).trimmed();
        QTRY_VERIFY_WITH_TIMEOUT(processGoneOrZombie(child), 5000);
    }
}

// The child gets standard input, its two pipes and nothing else, even descriptors this process
// opened without close-on-exec (a library's, say).
void TestPortDiscovery::runnerChildInheritsNoDescriptor()
{
    constexpr int kStray = 57;
    const int null = ::open("/dev/null", O_RDONLY);
    QVERIFY(null >= 0);
    // dup2() leaves close-on-exec off on the copy, so descriptor 57 would pass into the child
    // unless the runner closes it.
    QCOMPARE(::dup2(null, kStray), kStray);
    ::close(null);
    QTemporaryDir dir;
    const QString tool = writeScript(dir.path(), "tool", "ls /proc/$$/fd");
    const TarnwickResult<ProcessResult> result = ProcessRunner::run(tool, {});
    ::close(kStray);
    QVERIFY(result);
    QCOMPARE(result->exitCode, 0);
    // The shell keeps its script open on a descriptor of its own (10 for dash); ls adds one for the
    // directory it lists, which is a /proc entry of ls itself and not in the shell's list.
    QStringList inherited = result->stdOut.split('\n', Qt::SkipEmptyParts);
    inherited.removeAll(QStringLiteral("10"));
    // Descriptor 57 in this list would mean that the stray one got through.
    QCOMPARE(inherited, (QStringList { "0", "1", "2" }));
}

void TestPortDiscovery::systemToolsIgnorePath()
{
    QTemporaryDir dir;
    for (const char *name : { "lsof", "ps", "kill" })
        writeScript(dir.path(), name, "exit 0");
    const QByteArray oldPath = qgetenv("PATH");
    // PATH holds nothing but the fake tools while the lookup runs, so a lookup that used PATH
    // could return only these.
    qputenv("PATH", dir.path().toUtf8());
    const PortTools tools = PortTools::system();
    qputenv("PATH", oldPath);

    const QList<std::pair<QString, QString>> found { { "lsof", tools.lsof }, { "ps", tools.ps },
        { "kill", tools.kill } };
    for (const auto &[name, path] : found) {
        const QStringList allowed { "/usr/bin/" + name, "/usr/sbin/" + name, "/bin/" + name, "/sbin/" + name };
        QVERIFY2(allowed.contains(path), qPrintable(name + " resolved to " + path));
        QVERIFY2(QFileInfo(path).isExecutable(), qPrintable(path));
    }
    // The usual paths come first where they exist.
    if (QFileInfo("/bin/ps").isExecutable())
        QCOMPARE(tools.ps, QStringLiteral("/bin/ps"));
    if (QFileInfo("/bin/kill").isExecutable())
        QCOMPARE(tools.kill, QStringLiteral("/bin/kill"));
}

// Fake tools stand in only for listings the real lsof and ps never print. Each fake ps leaves
// a marker file, so a row can prove whether it ran.
void TestPortDiscovery::scanWithFakeTools_data()
{
    QTest::addColumn<QByteArray>("lsof");
    QTest::addColumn<QByteArray>("ps");
    QTest::addColumn<bool>("psRuns");
    QTest::addColumn<QStringList>("expected");

    // With no listeners there are no pids to ask about, so the marker file of ps must be missing.
    QTest::addRow("empty lsof output: ps never starts")
        << QByteArray("exit 1") << QByteArray("echo '4242 1024 node'") << false << QStringList();
    // A non-zero exit alone does not discard the listing, unlike an end by signal or time limit in
    // the rows below.
    QTest::addRow("lsof fails but prints: output still used")
        << QByteArray("printf 'p4242\\ncnode\\nn*:3000\\n'; echo 'lsof: WARNING' >&2; exit 1")
        << QByteArray("echo '4242 1024 node app.js'") << true << QStringList { "3000 4242 node|node app.js|1|dev|-" };
    // 3000 follows a bare "p" and 3001 follows "pxyz", so only 3002 has a pid. None of the ps
    // lines has a pid, a numeric size and a command, hence memory 0 and an empty command.
    QTest::addRow("unparsable lines skipped, rest used")
        << QByteArray("printf 'garbage\\np\\nn*:3000\\npxyz\\nn*:3001\\np4242\\nn*:3002\\nn*:\\n\\n'")
        << QByteArray("printf 'PID RSS CMD\\n4242\\n4242 lots x\\n'") << true
        << QStringList { "3002 4242 process||0|dev|-" };
    QTest::addRow("non-UTF-8 bytes decoded with replacement")
        << QByteArray("printf 'p4242\\nc\\377node\\nn*:10080\\n'")
        << QByteArray("printf '4242 1024 /opt/\\377\\376/app\\n'") << true
        << QStringList { QString::fromUtf8("10080 4242 \uFFFDnode|/opt/\uFFFD\uFFFD/app|1|dev|-") };
    // The complete line for port 3000 is given up as well: the run counts as failed as a whole,
    // and ps is not started.
    QTest::addRow("lsof killed mid-output: no row from the cut line")
        << QByteArray("printf 'p4242\\ncnode\\nf3\\nn*:3000\\nn*:561'; kill -9 $$")
        << QByteArray("echo '4242 1024 node'") << false << QStringList();
    QTest::addRow("lsof hangs: killed at its limit, no rows")
        << QByteArray("printf 'p4242\\ncnode\\nn*:3000\\n'; sleep 30") << QByteArray("echo '4242 1024 node'") << false
        << QStringList();
    // ps prints a good line before it hangs, but an unfinished run gives no output, so the row
    // falls back to the short name. The listener itself is still shown.
    QTest::addRow("ps hangs: memory 0, short name as command")
        << QByteArray("printf 'p4242\\ncnode\\nn*:3000\\n'") << QByteArray("echo '4242 1024 node app.js'; sleep 30")
        << true << QStringList { "3000 4242 node|node|0|dev|-" };
    QTest::addRow("ps prints nothing: memory 0, short name as command")
        << QByteArray("printf 'p4242\\ncnode\\nn*:3000\\n'") << QByteArray("exit 0") << true
        << QStringList { "3000 4242 node|node|0|dev|-" };
}

void TestPortDiscovery::scanWithFakeTools()
{
    QFETCH(QByteArray, lsof);
    QFETCH(QByteArray, ps);
    QFETCH(bool, psRuns);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    const QString marker = dir.filePath("ps-ran");
    PortTools tools;
    tools.lsof = writeScript(dir.path(), "lsof", lsof);
    // The marker is created before the fake's own commands, so a ps that hangs and is killed still
    // counts as having run.
    tools.ps = writeScript(dir.path(), "ps", "touch '" + marker.toUtf8() + "'\n" + ps);
    tools.kill = writeScript(dir.path(), "kill", "exit 1");
    ToolTimeLimits limits;
    // Half a second keeps the rows with a hanging tool short, while their scripts would sleep for
    // 30 seconds.
    limits.listing = std::chrono::milliseconds(500);
    PortScanner scanner(dir.path(), tools, limits);
    QCOMPARE(describe(scanner.scanListeningPorts()), expected);
    QCOMPARE(QFileInfo::exists(marker), psRuns);
}

void TestPortDiscovery::realDualStackListenerIsOneEntry()
{
    // A random tag makes the command line unlike that of any other process, so the match further
    // down can only be this listener.
    const QString tag = "--tag=" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    Listener listener;
    QVERIFY(listener.start({ "--v4", "--v6", tag }));

    QTemporaryDir dir;
    PortScanner scanner(dir.path());
    const QList<PortEntry> mine = entriesOfPid(scanner.scanListeningPorts(), listener.pid());
    QCOMPARE(mine.size(), 1);
    const PortEntry &e = mine.first();
    QCOMPARE(e.port, listener.port());
    QCOMPARE(e.command, listener.commandLine());
    // lsof reports the kernel's short name, which the kernel cuts at 15 characters.
    QVERIFY2(
        !e.process.isEmpty() && QStringLiteral("tarnwick-test-listener").startsWith(e.process), qPrintable(e.process));
    QVERIFY2(e.memoryMB > 0 && e.memoryMB < 200, qPrintable(QString::number(e.memoryMB)));
    // Rounding the value again must not change it, which shows that the scan reports memory with
    // one decimal.
    QCOMPARE(e.memoryMB, std::round(e.memoryMB * 10) / 10);
    QCOMPARE(e.isDev, PortLogic::isDevPort(e.port, e.process));
    QVERIFY(!e.isProtected);
    QCOMPARE(e.id(), QStringLiteral("%1-%2").arg(listener.port()).arg(listener.pid()));
}

// A pre-fork server (a master whose workers inherit its socket) and strangers sharing a port through
// SO_REUSEPORT are one row each: the master's, or the lowest pid's, with every owner in `pids` and their
// memory summed. Through lsof and ps and through the kernel's lists alike.
void TestPortDiscovery::realSharedPortIsOneRow_data()
{
    QTest::addColumn<bool>("native");
    QTest::addColumn<int>("workers"); // 0: two SO_REUSEPORT strangers
    // The two process layouts run once through the tools and once without them, four rows in all,
    // with the same expectations.
    for (const bool native : { false, true }) {
        const char *way = native ? "kernel lists" : "lsof and ps";
        QTest::addRow("pre-fork master and 3 workers, %s", way) << native << 3;
        QTest::addRow("two SO_REUSEPORT strangers, %s", way) << native << 0;
    }
}

void TestPortDiscovery::realSharedPortIsOneRow()
{
    QFETCH(bool, native);
    QFETCH(int, workers);
    std::vector<std::unique_ptr<Listener>> listeners;
    QList<qint32> owners;
    auto first = std::make_unique<Listener>();
    if (workers > 0) {
        QVERIFY(first->start({ "--name", "node", "--fork-on-usr2", "--v4", "--v6" }));
        // The next signal waits until the worker from the last one exists, because pending SIGUSR2
        // signals merge into one.
        for (int i = 0; i < workers; ++i) {
            ::kill(pid_t(first->pid()), SIGUSR2);
            QTRY_COMPARE(ProcDiscovery::childrenOf(first->pid()).size(), i + 1);
        }
        owners = ProcDiscovery::childrenOf(first->pid());
    } else {
        QVERIFY(first->start({ "--reuseport" }));
        auto second = std::make_unique<Listener>();
        // Linux lets two sockets share a port only if both set SO_REUSEPORT, so the second
        // listener needs the option as well.
        QVERIFY(second->start({ "--reuseport", "--port", QString::number(first->port()) }));
        owners << second->pid();
        listeners.push_back(std::move(second));
    }
    owners << first->pid();
    // Port and pid are read before the pointer is moved into the list; after that `first` is null.
    // It goes in last, so listeners.back() is the master.
    const qint64 port = first->port();
    listeners.push_back(std::move(first));
    // Sorting makes owners.first() the lowest pid for strangers and gives the ascending order
    // expected after the leading pid.
    std::sort(owners.begin(), owners.end());
    // The master, or the lowest pid of strangers.
    const qint32 top = workers > 0 ? listeners.back()->pid() : owners.first();
    QList<qint32> expectedPids { top };
    for (const qint32 pid : std::as_const(owners)) {
        if (pid != top)
            expectedPids << pid;
    }

    QTemporaryDir dir;
    PortTools tools = PortTools::system();
    if (native) {
        // Neither file exists in the fresh directory, so the scanner has to use the kernel's
        // lists.
        tools.lsof = dir.filePath(QStringLiteral("no-lsof"));
        tools.ps = dir.filePath(QStringLiteral("no-ps"));
    }
    QList<PortEntry> rows = PortScanner(dir.path(), tools).scanListeningPorts();
    // Filtered by port and not by pid, so a second row left over for another owner would fail the
    // size check.
    rows.removeIf([&](const PortEntry &e) { return e.port != port; });
    QCOMPARE(rows.size(), 1);
    const PortEntry &row = rows.first();
    QCOMPARE(row.pid, top);
    QCOMPARE(row.pids, expectedPids);
    QCOMPARE(row.extraOwners(), int(owners.size()) - 1);
    QCOMPARE(row.id(), QStringLiteral("%1-%2").arg(port).arg(top));
    const ProcessTable table = ProcDiscovery::processTable(QSet<qint32>(owners.cbegin(), owners.cend()));
    double memory = 0;
    for (const qint32 pid : std::as_const(owners))
        memory += table.value(pid).memoryMB;
    // The owners' figures are added up first and the total is rounded to one decimal.
    QCOMPARE(row.memoryMB, std::round(memory * 10) / 10);
    QCOMPARE(row.isDev, PortLogic::isDevPort(port, row.process));
    if (workers > 0)
        QCOMPARE(row.addresses, (QStringList { "127.0.0.1", "::1" }));
}

void TestPortDiscovery::realPortBelow80IsIgnored()
{
    if (::geteuid() != 0)
        QSKIP("binding a port below 1024 needs root");
    Listener low;
    // 79 is the highest port that a scan leaves out.
    if (!low.start({ "--port", "79" }))
        QSKIP("port 79 is taken on this machine");
    // A second socket of the same helper is not possible, so a control listener on an
    // ephemeral port shows that the scan itself worked.
    Listener control;
    QVERIFY(control.start({}));

    QTemporaryDir dir;
    PortScanner scanner(dir.path());
    const QList<PortEntry> all = scanner.scanListeningPorts();
    QCOMPARE(entriesOfPid(all, low.pid()).size(), 0);
    QCOMPARE(entriesOfPid(all, control.pid()).size(), 1);
}

void TestPortDiscovery::realListenerHasAddressesOwnerAndFolder()
{
    Listener lan, local;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The helper listens on both wildcards and is started in `folder`, which provides the expected
    // values for the address and for the working directory.
    QVERIFY(lan.start({ "--any", "--v4", "--v6" }, folder.path()));
    QVERIFY(local.start({ "--v4", "--v6" }));

    QTemporaryDir dir;
    PortScanner scanner(dir.path());
    const QList<PortEntry> all = scanner.scanListeningPorts();
    const QList<PortEntry> open = entriesOfPid(all, lan.pid());
    const QList<PortEntry> closed = entriesOfPid(all, local.pid());
    QCOMPARE(open.size(), 1);
    QCOMPARE(closed.size(), 1);
    QCOMPARE(open.first().addresses, QStringList { "*" });
    QVERIFY(open.first().isReachableFromNetwork());
    QCOMPARE(closed.first().addresses, QStringList({ "127.0.0.1", "::1" }));
    QVERIFY(!closed.first().isReachableFromNetwork());

    // The kernel reports a working directory with symbolic links resolved, so the temporary path
    // is resolved too before the two are compared.
    QCOMPARE(open.first().cwd, QFileInfo(folder.path()).canonicalFilePath());
    // Started without a folder, the second listener inherits the working directory of the test.
    QCOMPARE(closed.first().cwd, QDir::currentPath());
    QCOMPARE(open.first().user, ProcessDetails::userName(::getuid()));
    QVERIFY(!open.first().user.isEmpty());
}

// Runs the tests with an application object that needs no display. The .moc include has to follow
// because the Q_OBJECT class is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestPortDiscovery)
#include "tst_portdiscovery.moc"
