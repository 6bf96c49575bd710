// A listed row outlives its process: the listener exits and the kernel hands its pid to a stranger that
// listens on the same port. A stop with the row must refuse and leave the stranger untouched. The reuse is
// made to happen, not waited for: in a pid namespace of the test's own the next pid is set through
// /proc/sys/kernel/ns_last_pid right before the stranger starts.

#include "CoreTestSupport.h"
#include "PortScanner.h"
#include "ProcDiscovery.h"
#include "ProcessDetails.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/stat.h>

using CoreTest::entriesOfPid;
using CoreTest::Listener;

namespace {

const QString kNextPidFile = QStringLiteral("/proc/sys/kernel/ns_last_pid");

// Whether this process runs in the machine's own pid namespace, which the kernel always gives the inode
// PROC_PID_INIT_INO. (NSpid in /proc/self/status cannot tell: under a /proc of the private namespace's own
// it lists that namespace's pid alone.)
bool inFirstPidNamespace()
{
    constexpr ino_t kFirstPidNamespaceInode = 0xEFFFFFFCU;
    struct stat info { };
    return ::stat("/proc/self/ns/pid", &info) != 0 || info.st_ino == kFirstPidNamespaceInode;
}

// The next process the namespace makes gets `pid`, when that pid is free and nothing else forks first.
bool nextPidWillBe(qint32 pid, QString *error)
{
    QFile file(kNextPidFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(pid - 1)) < 0 || !file.flush()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// A listener on `port` under `pid` that started after `listedStart`. A thread of this process can take the
// pid between the write and the fork, and a stranger started within the same clock tick as the listed
// process would share its start time; either way it is killed and made again.
std::unique_ptr<Listener> startStranger(qint32 pid, qint64 port, quint64 listedStart, QString *error)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!nextPidWillBe(pid, error))
            return nullptr;
        auto stranger = std::make_unique<Listener>();
        if (!stranger->start({ QStringLiteral("--port"), QString::number(port), QStringLiteral("--fork-on-usr2"),
                QStringLiteral("stranger") })) {
            *error = QStringLiteral("the stranger did not start on :%1").arg(port);
            return nullptr;
        }
        const std::optional<ProcessDetails::StatFields> stat = ProcessDetails::statFields(stranger->pid());
        if (stranger->pid() == pid && stat && stat->startTime != listedStart)
            return stranger;
    }
    *error = QStringLiteral("no stranger got pid %1 with a start time of its own").arg(pid);
    return nullptr;
}

} // namespace

class TestPidReuse : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void stopRefusesTheStrangerWithTheListedPid_data();
    void stopRefusesTheStrangerWithTheListedPid();
};

void TestPidReuse::initTestCase()
{
    // Setting the next pid of the machine's own namespace would renumber every program that forks meanwhile.
    if (inFirstPidNamespace())
        QSKIP("needs a pid namespace of its own (run it through privdesk.isolate, as root)");
    QString error;
    if (!nextPidWillBe(qint32(QCoreApplication::applicationPid()) + 1, &error))
        QSKIP(qPrintable(QStringLiteral("%1 cannot be written: %2").arg(kNextPidFile, error)));
}

void TestPidReuse::stopRefusesTheStrangerWithTheListedPid_data()
{
    QTest::addColumn<bool>("byPort");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("pidfds");

    // With the port, the stranger's own listener there gets it past the check that the pid still listens.
    QTest::newRow("SIGTERM, listed port") << true << false << true;
    QTest::newRow("SIGKILL, listed port") << true << true << true;
    QTest::newRow("SIGTERM, pid alone") << false << false << true;
    // Where the kernel refuses pidfds the kill tool signals by number: the row's start time must still count.
    QTest::newRow("SIGKILL, listed port, kill tool") << true << true << false;
}

void TestPidReuse::stopRefusesTheStrangerWithTheListedPid()
{
    QFETCH(bool, byPort);
    QFETCH(bool, force);
    QFETCH(bool, pidfds);

    PortTools tools = PortTools::system();
    tools.pidfds = pidfds;
    QTemporaryDir dir;
    PortScanner scanner(dir.path(), tools);

    Listener listed;
    QVERIFY(listed.start({ QStringLiteral("listed") }));
    const QList<PortEntry> rows = entriesOfPid(scanner.snapshot().entries, listed.pid());
    QCOMPARE(rows.size(), 1);
    const PortEntry row = rows.first();
    QVERIFY(row.startTime > 0);
    listed.stop(SIGKILL);
    QVERIFY(!listed.isRunning());
    QVERIFY(!ProcessDetails::statFields(row.pid));

    QString error;
    const std::unique_ptr<Listener> stranger = startStranger(row.pid, row.port, row.startTime, &error);
    QVERIFY2(stranger, qPrintable(error));
    // To a scan the stranger is the row again, all but the start time.
    const QList<PortEntry> now = entriesOfPid(scanner.snapshot().entries, row.pid);
    QCOMPARE(now.size(), 1);
    QCOMPARE(now.first().port, row.port);
    QVERIFY(now.first().startTime != row.startTime);

    const std::optional<qint64> port = byPort ? std::optional<qint64>(row.port) : std::nullopt;
    const TarnwickResult<PortSnapshot> refused = scanner.stop(row.pid, port, force, row.startTime);
    QVERIFY(!refused);
    QCOMPARE(refused.error().kind(), TarnwickError::Kind::terminateFailed);
    QCOMPARE(refused.error().errorDescription(),
        QStringLiteral("Process %1 is no longer the one that was listed. Refresh and try again.").arg(row.pid));

    // A SIGTERM or SIGKILL sent to the stranger would have doomed it in the sending call already, and a doomed
    // process runs no handler: one that forks a worker on a SIGUSR2 sent now was reached by neither.
    QVERIFY(stranger->isAlive());
    ::kill(pid_t(row.pid), SIGUSR2);
    QTRY_COMPARE(ProcDiscovery::childrenOf(row.pid).size(), 1);
    QVERIFY(stranger->isAlive());

    // The stranger's own row does stop it: the refusal was about which process, not about stopping at all.
    const TarnwickResult<PortSnapshot> stopped = scanner.stop(row.pid, port, force, now.first().startTime);
    QVERIFY2(stopped, stopped ? "" : qPrintable(stopped.error().errorDescription()));
    QVERIFY(stranger->waitGone());
}

QTEST_GUILESS_MAIN(TestPidReuse)
#include "tst_pidreuse.moc"
