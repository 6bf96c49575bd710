#include "CoreTestSupport.h"
#include "PortLogic.h"
#include "PortScanner.h"
#include "ProcDiscovery.h"
#include "ProcessDetails.h"
#include "ProcessRunner.h"
#include "TestNetwork.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

using CoreTest::entriesOfPid;
using CoreTest::Listener;
using CoreTest::writeScript;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Restores an environment variable when the test leaves, however it leaves.
class EnvGuard {
public:
    explicit EnvGuard(const char *name)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_value(qgetenv(name))
    {
    }
    ~EnvGuard() { m_had ? qputenv(m_name, m_value) : qunsetenv(m_name); }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_value;
};

// Fake tools for the scanner: lsof prints nothing (so ps never runs), and kill records its
// arguments and answers with the given status and stderr. They stand in where a real kill
// would signal a process that is not ours (pid 101) or cannot be made to print what a row needs.
struct FakeTools {
    QTemporaryDir dir;
    PortTools tools;

    explicit FakeTools(int killStatus = 1, const QByteArray &killStderr = {})
    {
        tools.lsof = writeScript(dir.path(), "lsof", "exit 0");
        tools.ps = writeScript(dir.path(), "ps", "exit 0");
        tools.kill = writeScript(dir.path(), "kill",
            "printf '%s ' \"$@\" >> '" + dir.filePath("kill-args").toUtf8() + "'\nprintf '" + killStderr
                + "' >&2\nexit " + QByteArray::number(killStatus));
    }
    QString killArgs() const { return QString::fromUtf8(readFile(dir.filePath("kill-args"))).trimmed(); }
};

} // namespace

class TestPortScanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void stateLocation_data();
    void stateLocation();
    void stateLocationWithoutHome();
    void invalidStateIsKeptAside_data();
    void invalidStateIsKeptAside();
    void invalidStateThatCannotMoveIsNotOverwritten();
    void toggleProtected_data();
    void toggleProtected();
    void toggleWithUnwritableState();
    void toggleOnFullDisk();
    void twoInstancesLockAtOnce();
    void toggleWhileLockIsHeldElsewhere();
    void instanceFollowsAnotherInstance();
    void setProtected_data();
    void setProtected();
    void snapshotMarksLockedPorts();

    void refusals_data();
    void refusals();
    void killInvocation_data();
    void killInvocation();
    void stopWatchRounds_data();
    void stopWatchRounds();
    void stopWithSigtermEndsListener();
    void stopIgnoredSigtermThenForce();
    void stopPreForkServerByItsRow();
    void stopRefusesAProcessThatIsNotTheListedOne();
    void stopSignalsThroughAPidfd();
    void stopLowPidInAChildPidNamespace();
    void stopDeadPidReportsKillMessage();
    void stopRefusesPidNoLongerOnPort_data();
    void stopRefusesPidNoLongerOnPort();
    void stopSaysWhenOwnerCheckFails_data();
    void stopSaysWhenOwnerCheckFails();
    void scanSaysWhatFailed_data();
    void scanSaysWhatFailed();
    void stopRefusesAnotherUsersListener();
    void stopWithHungKillTimesOut();
    void otherUsersListenerIsListedButNeverStopped();

    void lockIsFreeWhileToolsRun();
    void snapshotsWhileToggling();
};

// The listeners of this test are the only ones it sees, whatever else listens on the machine.
void TestPortScanner::initTestCase()
{
    if (!TestSupport::enterPrivateNetwork())
        qWarning("no private network namespace (needs root): other listeners on this machine may show");
}

void TestPortScanner::stateLocation_data()
{
    QTest::addColumn<QString>("xdg"); // "<unset>" leaves the variable out
    QTest::addColumn<bool>("giveDir");
    QTest::addColumn<QString>("expected"); // below the test's temporary root

    QTest::addRow("absolute XDG_CONFIG_HOME") << "@/xdg" << false << "xdg/tarnwick/state.json";
    QTest::addRow("relative XDG_CONFIG_HOME ignored") << "relative/xdg" << false << "home/.config/tarnwick/state.json";
    QTest::addRow("empty XDG_CONFIG_HOME") << "" << false << "home/.config/tarnwick/state.json";
    QTest::addRow("unset XDG_CONFIG_HOME") << "<unset>" << false << "home/.config/tarnwick/state.json";
    QTest::addRow("constructor directory wins") << "@/xdg" << true << "given/state.json";
}

// A service started without HOME still keeps its state in the user's home, from the password database,
// never in /.config.
void TestPortScanner::stateLocationWithoutHome()
{
    EnvGuard home("HOME"), config("XDG_CONFIG_HOME");
    qunsetenv("HOME");
    qunsetenv("XDG_CONFIG_HOME");
    const passwd *user = ::getpwuid(::getuid());
    QVERIFY(user && user->pw_dir);
    FakeTools fake;
    QCOMPARE(PortScanner(std::nullopt, fake.tools).stateURL(),
        QDir(QFile::decodeName(user->pw_dir)).filePath(".config/tarnwick/state.json"));
    qputenv("HOME", "relative/home");
    QCOMPARE(PortScanner(std::nullopt, fake.tools).stateURL(),
        QDir(QFile::decodeName(user->pw_dir)).filePath(".config/tarnwick/state.json"));
}

// A state file that does not parse is the user's list all the same: it is moved aside, whole, before
// anything is written, and the scanner says so once. A later one replaces the earlier copy.
void TestPortScanner::invalidStateIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addRow("trailing comma") << QByteArray("{\"protected_ports\": [3000, 8080,]}\n");
    QTest::addRow("a string among the numbers") << QByteArray("{\"protected_ports\": [3000, \"8080\"]}");
    QTest::addRow("not JSON") << QByteArray("protected_ports = 3000");
    QTest::addRow("over the size cap") << QByteArray(PortStateFile::kMaxBytes + 1, ' ');
}

void TestPortScanner::invalidStateIsKeptAside()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString state = dir.filePath("state.json");
    const QString kept = state + ".invalid";
    QVERIFY(writeFile(kept, "an earlier unreadable file"));
    QVERIFY(writeFile(state, content));
    FakeTools fake;
    PortScanner scanner(dir.path(), fake.tools);
    QCOMPARE(scanner.takeInvalidStateMoved(), std::optional<QString>(kept));
    QCOMPARE(scanner.takeInvalidStateMoved(), std::nullopt);
    QCOMPARE(readFile(kept), content);
    QVERIFY(!QFileInfo::exists(state));
    QCOMPARE(scanner.protectedPorts(), QList<qint64>());

    QVERIFY(scanner.flipProtected(5173));
    QCOMPARE(PortStateFile::load(state).protectedPorts, QList<qint64> { 5173 });
    QCOMPARE(readFile(kept), content);

    // One broken later by hand is noticed at the next look, by a running instance too.
    QVERIFY(writeFile(state, "{\"protected_ports\": [5173,,]}"));
    QCOMPARE(scanner.takeInvalidStateMoved(), std::optional<QString>(kept));
    QCOMPARE(readFile(kept), QByteArray("{\"protected_ports\": [5173,,]}"));
    QCOMPARE(scanner.protectedPorts(), QList<qint64>());
}

// Where the unreadable file cannot be moved aside, it is not written over either: the lock is saveFailed.
void TestPortScanner::invalidStateThatCannotMoveIsNotOverwritten()
{
    QTemporaryDir dir;
    const QString state = dir.filePath("state.json");
    // A non-empty directory in the way of the rename.
    QVERIFY(writeFile(state + ".invalid/occupied", "x"));
    const QByteArray content = "{\"protected_ports\": [3000, 8080,]}";
    QVERIFY(writeFile(state, content));
    FakeTools fake;
    PortScanner scanner(dir.path(), fake.tools);
    QCOMPARE(scanner.takeInvalidStateMoved(), std::nullopt);
    const TarnwickResult<void> saved = scanner.flipProtected(5173);
    QVERIFY(!saved);
    QCOMPARE(saved.error().kind(), TarnwickError::Kind::saveFailed);
    QVERIFY2(saved.error().errorDescription().startsWith("Could not move the unreadable"),
        qPrintable(saved.error().errorDescription()));
    QCOMPARE(readFile(state), content);
}

void TestPortScanner::stateLocation()
{
    QFETCH(QString, xdg);
    QFETCH(bool, giveDir);
    QFETCH(QString, expected);

    QTemporaryDir root;
    EnvGuard home("HOME"), config("XDG_CONFIG_HOME");
    qputenv("HOME", root.filePath("home").toUtf8());
    if (xdg == "<unset>")
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", QString(xdg).replace("@", root.path()).toUtf8());

    FakeTools fake;
    const std::optional<QString> dir = giveDir ? std::optional(root.filePath("given")) : std::nullopt;
    {
        PortScanner scanner(dir, fake.tools);
        QCOMPARE(scanner.stateURL(), root.filePath(expected));
        // Construction creates nothing.
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // The state is read from that place, in stored order.
    QVERIFY(writeFile(root.filePath(expected), "{\"protected_ports\": [8080, 3000]}"));
    PortScanner scanner(dir, fake.tools);
    QCOMPARE(scanner.snapshot().protectedPorts, (QList<qint64> { 8080, 3000 }));
}

void TestPortScanner::toggleProtected_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no file yet
    QTest::addColumn<QList<qint64>>("toggles");
    QTest::addColumn<QList<qint64>>("expected");

    const QByteArray sorted = "{\"protected_ports\": [3000, 8080]}";
    QTest::addRow("lock sorts in") << sorted << QList<qint64> { 5432 } << QList<qint64> { 3000, 5432, 8080 };
    QTest::addRow("then unlock") << sorted << QList<qint64> { 5432, 3000 } << QList<qint64> { 5432, 8080 };
    QTest::addRow("twice restores") << sorted << QList<qint64> { 9000, 9000 } << QList<qint64> { 3000, 8080 };
    QTest::addRow("unlock keeps stored order") << QByteArray("{\"protected_ports\": [8080, 4000, 3000]}")
                                               << QList<qint64> { 4000 } << QList<qint64> { 8080, 3000 };
    QTest::addRow("lock sorts the whole list") << QByteArray("{\"protected_ports\": [8080, 3000]}")
                                               << QList<qint64> { 5173 } << QList<qint64> { 3000, 5173, 8080 };
    // Copies are dropped on load, so one unlock unlocks, however often the file names the port.
    QTest::addRow("duplicate: one unlock frees")
        << QByteArray("{\"protected_ports\": [3000, 3000]}") << QList<qint64> { 3000 } << QList<qint64>();
    QTest::addRow("duplicate: the second toggle locks again")
        << QByteArray("{\"protected_ports\": [3000, 3000]}") << QList<qint64> { 3000, 3000 } << QList<qint64> { 3000 };
    QTest::addRow("a hundred copies, one unlock")
        << QByteArray("{\"protected_ports\": [" + QByteArray("5432, ").repeated(99) + "5432, 8080]}")
        << QList<qint64> { 5432 } << QList<qint64> { 8080 };
    QTest::addRow("first lock creates the file") << QByteArray() << QList<qint64> { 3000 } << QList<qint64> { 3000 };
    QTest::addRow("unknown key dropped at the store")
        << QByteArray("{\"protected_ports\": [3000], \"window\": {\"x\": 1}}") << QList<qint64> { 443 }
        << QList<qint64> { 443, 3000 };
    QTest::addRow("bad file replaced") << QByteArray("{\"protected_ports\": [\"3000\"]}") << QList<qint64> { 80 }
                                       << QList<qint64> { 80 };
}

void TestPortScanner::setProtected_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("changes"); // "+port" locks, "-port" unlocks
    QTest::addColumn<QList<qint64>>("expected");
    const QByteArray sorted = "{\"protected_ports\": [3000, 8080]}";
    QTest::addRow("lock sorts in") << sorted << QStringList { "+5432" } << QList<qint64> { 3000, 5432, 8080 };
    QTest::addRow("locking twice keeps it locked")
        << sorted << QStringList { "+3000", "+3000" } << QList<qint64> { 3000, 8080 };
    QTest::addRow("unlocking an unlocked port changes nothing")
        << sorted << QStringList { "-5432" } << QList<qint64> { 3000, 8080 };
    QTest::addRow("unlock drops every copy")
        << QByteArray("{\"protected_ports\": [3000, 8080, 3000]}") << QStringList { "-3000" } << QList<qint64> { 8080 };
    QTest::addRow("first lock creates the file") << QByteArray() << QStringList { "+3000" } << QList<qint64> { 3000 };
}

void TestPortScanner::setProtected()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, changes);
    QFETCH(QList<qint64>, expected);
    QTemporaryDir dir;
    if (!file.isEmpty())
        QVERIFY(writeFile(dir.filePath("state.json"), file));
    FakeTools fake;
    PortScanner scanner(dir.path(), fake.tools);
    for (const QString &change : changes)
        QVERIFY(scanner.setProtected(change.mid(1).toLongLong(), change.startsWith('+')));
    QCOMPARE(scanner.protectedPorts(), expected);
    QCOMPARE(PortStateFile::load(scanner.stateURL()).protectedPorts, expected);
}

void TestPortScanner::toggleProtected()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<qint64>, toggles);
    QFETCH(QList<qint64>, expected);

    QTemporaryDir root;
    // A directory that does not exist yet: the store creates it.
    const QString dir = root.filePath("config/tarnwick");
    if (!file.isEmpty())
        QVERIFY(writeFile(dir + "/state.json", file));

    FakeTools fake;
    PortScanner scanner(dir, fake.tools);
    PortSnapshot last;
    for (const qint64 port : toggles)
        last = scanner.toggleProtected(port);
    QCOMPARE(last.protectedPorts, expected);
    QCOMPARE(scanner.snapshot().protectedPorts, expected);

    // The file holds the same list, and nothing but it.
    const QJsonDocument doc = QJsonDocument::fromJson(readFile(scanner.stateURL()));
    QCOMPARE(doc.object().keys(), QStringList { "protected_ports" });
    QCOMPARE(PortStateFile::load(scanner.stateURL()).protectedPorts, expected);
    QCOMPARE(PortScanner(dir, fake.tools).snapshot().protectedPorts, expected);
}

void TestPortScanner::toggleWithUnwritableState()
{
    QTemporaryDir root;
    QVERIFY(writeFile(root.filePath("blocker"), "x"));
    FakeTools fake;
    const QString dir = root.filePath("blocker/tarnwick");
    PortScanner scanner(dir, fake.tools);
    const TarnwickResult<void> saved = scanner.flipProtected(3000);
    QVERIFY(!saved);
    QCOMPARE(saved.error().kind(), TarnwickError::Kind::saveFailed);
    QCOMPARE(saved.error().errorDescription(), qt_error_string(ENOTDIR));
    QCOMPARE(scanner.snapshot().protectedPorts, QList<qint64> { 3000 });
    QCOMPARE(scanner.toggleProtected(4000).protectedPorts, (QList<qint64> { 3000, 4000 }));
    QVERIFY(!QFileInfo::exists(scanner.stateURL()));
    // Held in memory only: a new scanner starts empty.
    QCOMPARE(PortScanner(dir, fake.tools).snapshot().protectedPorts, QList<qint64>());
}

// A full disk fails the write itself. The old file stays whole, the caller learns why, and every
// change that could not be saved holds in memory until one can.
void TestPortScanner::toggleOnFullDisk()
{
    const CoreTest::SmallDisk disk(64);
    if (!disk.isMounted())
        QSKIP(qPrintable("cannot mount a small tmpfs to fill (needs root): " + disk.error()));
    const QString dir = disk.path() + "/tarnwick";
    FakeTools fake;
    PortScanner scanner(dir, fake.tools);
    QVERIFY(scanner.flipProtected(3000));
    const QByteArray saved = readFile(scanner.stateURL());
    QVERIFY(disk.fill());

    for (const qint64 port : { 5432, 8080 }) {
        const TarnwickResult<void> full = scanner.flipProtected(port);
        QVERIFY(!full);
        QCOMPARE(full.error().errorDescription(), qt_error_string(ENOSPC));
    }
    QCOMPARE(readFile(scanner.stateURL()), saved);
    QCOMPARE(QDir(dir).entryList(QDir::Files), (QStringList { "state.json", "state.lock" }));
    QCOMPARE(scanner.snapshot().protectedPorts, (QList<qint64> { 3000, 5432, 8080 }));

    // With room again, the next change saves the ones before it too.
    QVERIFY(disk.free());
    QVERIFY(scanner.flipProtected(8080));
    QCOMPARE(scanner.snapshot().protectedPorts, (QList<qint64> { 3000, 5432 }));
    QCOMPARE(PortScanner(dir, fake.tools).snapshot().protectedPorts, (QList<qint64> { 3000, 5432 }));
}

// Two processes lock 30 ports each at the same moment; without a lock around read, change and
// write, one replaces the file with a list that misses the other's latest locks.
void TestPortScanner::twoInstancesLockAtOnce()
{
    QTemporaryDir dir;
    QList<QProcess *> probes;
    for (const qint64 first : { 10000, 20000 }) {
        auto *probe = new QProcess(this);
        probe->start(QStringLiteral(CORE_PROBE_PATH), { "lock", dir.path(), QString::number(first), "30" });
        QVERIFY(probe->waitForStarted(5000));
        QVERIFY(probe->waitForReadyRead(5000));
        probes.append(probe);
    }
    for (QProcess *probe : probes)
        probe->write("go\n");
    for (QProcess *probe : probes) {
        QVERIFY(probe->waitForFinished(60000));
        QVERIFY2(probe->exitCode() == 0, probe->readAllStandardError().constData());
        delete probe;
    }
    QList<qint64> expected;
    for (qint64 port = 10000; port < 10030; ++port)
        expected.append(port);
    for (qint64 port = 20000; port < 20030; ++port)
        expected.append(port);
    QCOMPARE(PortStateFile::load(dir.filePath("state.json")).protectedPorts, expected);
}

// An instance that never lets go of the state directory's lock (stopped in a debugger, say) delays
// a change by at most two seconds; the change then holds in memory and the caller learns why.
void TestPortScanner::toggleWhileLockIsHeldElsewhere()
{
    QTemporaryDir dir;
    FakeTools fake;
    PortScanner scanner(dir.path(), fake.tools);
    scanner.toggleProtected(3000);
    const QByteArray saved = readFile(scanner.stateURL());

    const int held = ::open(QFile::encodeName(dir.filePath("state.lock")).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX), 0);
    const TarnwickResult<void> waited = scanner.flipProtected(4000);
    QVERIFY(!waited);
    QCOMPARE(waited.error().kind(), TarnwickError::Kind::saveFailed);
    QCOMPARE(waited.error().errorDescription(), QString("Another process is changing the state file"));
    QCOMPARE(scanner.snapshot().protectedPorts, (QList<qint64> { 3000, 4000 }));
    QCOMPARE(readFile(scanner.stateURL()), saved);
    ::close(held);

    QVERIFY(scanner.flipProtected(5000));
    QCOMPARE(scanner.snapshot().protectedPorts, (QList<qint64> { 3000, 4000, 5000 }));
    QCOMPARE(PortStateFile::load(scanner.stateURL()).protectedPorts, (QList<qint64> { 3000, 4000, 5000 }));
}

// A lock made by one instance shows in another's next snapshot and guards its stops, and a change
// made there starts from the list as the file holds it.
void TestPortScanner::instanceFollowsAnotherInstance()
{
    QTemporaryDir dir;
    FakeTools fake(0);
    PortScanner mine(dir.path(), fake.tools), theirs(dir.path(), fake.tools);
    QCOMPARE(mine.snapshot().protectedPorts, QList<qint64>());

    theirs.toggleProtected(3000);
    QCOMPARE(mine.snapshot().protectedPorts, QList<qint64> { 3000 });
    theirs.toggleProtected(4000);
    const TarnwickResult<PortSnapshot> stopped = mine.stop(4242, 4000, false);
    QVERIFY2(!stopped, "a port another instance locked must refuse the stop");
    const TarnwickError &e = stopped.error();
    QCOMPARE(e.kind(), TarnwickError::Kind::protectedPort);
    QCOMPARE(mine.toggleProtected(5000).protectedPorts, (QList<qint64> { 3000, 4000, 5000 }));
    QCOMPARE(theirs.snapshot().protectedPorts, (QList<qint64> { 3000, 4000, 5000 }));
}

void TestPortScanner::snapshotMarksLockedPorts()
{
    Listener locked, free;
    QVERIFY(locked.start({}));
    QVERIFY(free.start({}));
    QTemporaryDir dir;
    PortScanner scanner(dir.path());

    const PortSnapshot after = scanner.toggleProtected(locked.port());
    QCOMPARE(after.protectedPorts, QList<qint64> { locked.port() });
    const QList<PortEntry> lockedEntries = entriesOfPid(after.entries, locked.pid());
    const QList<PortEntry> freeEntries = entriesOfPid(after.entries, free.pid());
    QCOMPARE(lockedEntries.size(), 1);
    QCOMPARE(freeEntries.size(), 1);
    QVERIFY(lockedEntries.first().isProtected);
    QVERIFY(!freeEntries.first().isProtected);

    const PortSnapshot unlocked = scanner.toggleProtected(locked.port());
    QCOMPARE(unlocked.protectedPorts, QList<qint64>());
    QCOMPARE(entriesOfPid(unlocked.entries, locked.pid()).size(), 1);
    QVERIFY(!entriesOfPid(unlocked.entries, locked.pid()).first().isProtected);
}

void TestPortScanner::refusals_data()
{
    QTest::addColumn<qint32>("pid"); // 0 with ownPid set stands for this test's own pid
    QTest::addColumn<bool>("ownPid");
    QTest::addColumn<std::optional<qint64>>("port");
    QTest::addColumn<TarnwickError::Kind>("kind");
    QTest::addColumn<QString>("text");

    const QString locked = "Port :3000 is locked. Unlock it first to stop.";
    const QString system = "System or self process cannot be stopped.";
    const auto some = [](qint64 p) { return std::optional<qint64>(p); };
    QTest::addRow("locked port, pid 1") << 1 << false << some(3000) << TarnwickError::Kind::protectedPort << locked;
    QTest::addRow("locked port, own pid") << 0 << true << some(3000) << TarnwickError::Kind::protectedPort << locked;
    QTest::addRow("locked port, ordinary pid")
        << 50000 << false << some(3000) << TarnwickError::Kind::protectedPort << locked;
    QTest::addRow("pid 100, no port") << 100 << false << std::optional<qint64>() << TarnwickError::Kind::systemProcess
                                      << system;
    QTest::addRow("pid 100, unlocked port")
        << 100 << false << some(8080) << TarnwickError::Kind::systemProcess << system;
    QTest::addRow("pid 1, no port: lock check skipped")
        << 1 << false << std::optional<qint64>() << TarnwickError::Kind::systemProcess << system;
    // With a port, pid 0 is a row of another user's listener (no process to see); a port below 80 has no
    // such row, so no owner is named.
    QTest::addRow("pid 0 with a port: another user's listener")
        << 0 << false << some(1) << TarnwickError::Kind::otherUser
        << "Port :1 is owned by another user and cannot be stopped.";
    QTest::addRow("pid 0, no port") << 0 << false << std::optional<qint64>() << TarnwickError::Kind::systemProcess
                                    << system;
    QTest::addRow("negative pid (a process group to kill)")
        << -1 << false << some(8080) << TarnwickError::Kind::systemProcess << system;
    QTest::addRow("own pid") << 0 << true << some(8080) << TarnwickError::Kind::systemProcess << system;
}

void TestPortScanner::refusals()
{
    QFETCH(qint32, pid);
    QFETCH(bool, ownPid);
    QFETCH(std::optional<qint64>, port);
    QFETCH(TarnwickError::Kind, kind);
    QFETCH(QString, text);
    if (ownPid)
        pid = qint32(QCoreApplication::applicationPid());

    FakeTools fake(0);
    QTemporaryDir dir;
    PortScanner scanner(dir.path(), fake.tools);
    scanner.toggleProtected(3000);
    const QByteArray stateBefore = readFile(scanner.stateURL());
    const TarnwickResult<PortSnapshot> stopped = scanner.stop(pid, port, false);
    QVERIFY2(!stopped, "stop did not refuse");
    QCOMPARE(stopped.error().kind(), kind);
    QCOMPARE(stopped.error().errorDescription(), text);
    // The published form throws the same refusal.
    try {
        scanner.terminate(pid, port, false);
        QFAIL("terminate did not refuse");
    } catch (const TarnwickError &error) {
        QCOMPARE(error.kind(), kind);
        QCOMPARE(error.errorDescription(), text);
        QCOMPARE(QString::fromUtf8(error.what()), text);
    }
    QCOMPARE(fake.killArgs(), QString()); // kill never ran
    QCOMPARE(readFile(scanner.stateURL()), stateBefore);
    QCOMPARE(scanner.snapshot().protectedPorts, QList<qint64> { 3000 });
}

void TestPortScanner::killInvocation_data()
{
    QTest::addColumn<qint32>("pid");
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("stderrText");
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("error"); // empty: no throw

    const QString fallback = "Process could not be stopped.";
    QTest::addRow("pid 101 reaches kill, SIGTERM") << 101 << false << 1 << QByteArray() << "-15 101" << fallback;
    QTest::addRow("forced stop sends SIGKILL") << 4242 << true << 1 << QByteArray() << "-9 4242" << fallback;
    QTest::addRow("white space only") << 4242 << false << 1 << QByteArray(" \\n\\t \\n") << "-15 4242" << fallback;
    QTest::addRow("message trimmed") << 4242 << false << 2
                                     << QByteArray("\\n  kill: (4242): Operation not permitted \\n") << "-15 4242"
                                     << "kill: (4242): Operation not permitted";
    QTest::addRow("inner line breaks kept") << 4242 << true << 1 << QByteArray("one\\ntwo\\n") << "-9 4242"
                                            << "one\ntwo";
    QTest::addRow("success with chatter on stderr") << 4242 << false << 0 << QByteArray("note\\n") << "-15 4242"
                                                    << "";
}

void TestPortScanner::killInvocation()
{
    QFETCH(qint32, pid);
    QFETCH(bool, force);
    QFETCH(int, status);
    QFETCH(QByteArray, stderrText);
    QFETCH(QString, args);
    QFETCH(QString, error);

    FakeTools fake(status, stderrText);
    QTemporaryDir dir;
    PortScanner scanner(dir.path(), fake.tools);
    const TarnwickResult<PortSnapshot> stopped = scanner.stop(pid, std::nullopt, force);
    if (!stopped)
        QCOMPARE(stopped.error().kind(), TarnwickError::Kind::terminateFailed);
    QCOMPARE(stopped ? QString() : stopped.error().errorDescription(), error);
    QCOMPARE(fake.killArgs(), args);

    // A kill that cannot start fails the same way, with the start error as its text.
    PortTools missing = fake.tools;
    missing.kill = dir.filePath("no-such-kill");
    const TarnwickResult<PortSnapshot> notStarted = PortScanner(dir.path(), missing).stop(pid, std::nullopt, force);
    QVERIFY2(!notStarted, "a missing kill tool must fail the stop");
    QCOMPARE(notStarted.error().kind(), TarnwickError::Kind::terminateFailed);
    QCOMPARE(notStarted.error().errorDescription(),
        QStringLiteral("Could not start %1: %2").arg(missing.kill, qt_error_string(ENOENT)));
}

// How many discoveries a stop takes shows in how often lsof ran; real processes cannot vary
// when they go away on cue, so a fake lsof lists pid 4242 for the first `listedRuns` runs.
void TestPortScanner::stopWatchRounds_data()
{
    QTest::addColumn<int>("listedRuns");
    QTest::addColumn<int>("expectedRuns");
    QTest::addColumn<bool>("stillListed");
    QTest::addRow("gone at the first look") << 0 << 1 << false;
    QTest::addRow("gone at the third look") << 2 << 3 << false;
    QTest::addRow("never gone: three waits and one more look") << 99 << 4 << true;
}

void TestPortScanner::stopWatchRounds()
{
    QFETCH(int, listedRuns);
    QFETCH(int, expectedRuns);
    QFETCH(bool, stillListed);

    FakeTools fake(0);
    const QByteArray counter = fake.dir.filePath("lsof-runs").toUtf8();
    // The owner check before the signal ("-a -p 4242 ...") is answered yes and not counted.
    fake.tools.lsof = writeScript(fake.dir.path(), "lsof",
        "if [ \"$1\" = -a ]; then echo p4242; exit 0; fi\n"
        "echo x >> '"
            + counter + "'\nif [ $(wc -l < '" + counter + "') -le " + QByteArray::number(listedRuns)
            + " ]; then printf 'p4242\\ncnode\\nn*:3000\\n'; fi");
    QTemporaryDir dir;
    PortScanner scanner(dir.path(), fake.tools);
    const TarnwickResult<PortSnapshot> result = scanner.stop(4242, 3000, false);
    QVERIFY(result);
    QCOMPARE(readFile(QString::fromUtf8(counter)).count('\n'), expectedRuns);
    QCOMPARE(entriesOfPid(result->entries, 4242).size(), stillListed ? 1 : 0);
}

void TestPortScanner::stopWithSigtermEndsListener()
{
    Listener listener;
    QVERIFY(listener.start({ "--v4", "--v6" }));
    QTemporaryDir dir;
    PortScanner scanner(dir.path());
    scanner.toggleProtected(1);
    const QByteArray stateBefore = readFile(scanner.stateURL());
    QCOMPARE(entriesOfPid(scanner.snapshot().entries, listener.pid()).size(), 1);

    const TarnwickResult<PortSnapshot> after = scanner.stop(listener.pid(), listener.port(), false);
    QVERIFY(after);
    QCOMPARE(entriesOfPid(after->entries, listener.pid()).size(), 0);
    QVERIFY(listener.waitGone());
    QCOMPARE(after->protectedPorts, QList<qint64> { 1 });
    QCOMPARE(readFile(scanner.stateURL()), stateBefore);
}

void TestPortScanner::stopIgnoredSigtermThenForce()
{
    Listener listener;
    QVERIFY(listener.start({ "--ignore-term" }));
    QTemporaryDir dir;
    PortScanner scanner(dir.path());

    const TarnwickResult<PortSnapshot> ignored = scanner.stop(listener.pid(), listener.port(), false);
    QVERIFY(ignored);
    QCOMPARE(entriesOfPid(ignored->entries, listener.pid()).size(), 1);
    QVERIFY(listener.isRunning());

    const TarnwickResult<PortSnapshot> forced = scanner.stop(listener.pid(), std::nullopt, true);
    QVERIFY(forced);
    QCOMPARE(entriesOfPid(forced->entries, listener.pid()).size(), 0);
    QVERIFY(listener.waitGone());
}

// The row of a pre-fork server is its master's: Stop signals the master alone, and the port being free,
// workers and all, is what tells it worked. Stopping a worker would have let the master fork another.
void TestPortScanner::stopPreForkServerByItsRow()
{
    Listener master;
    QVERIFY(master.start({ "--fork-on-usr2", "--name", "node" }));
    for (int worker = 1; worker <= 2; ++worker) {
        ::kill(pid_t(master.pid()), SIGUSR2);
        QTRY_COMPARE(ProcDiscovery::childrenOf(master.pid()).size(), worker);
    }
    const QList<qint32> workers = ProcDiscovery::childrenOf(master.pid());
    QTemporaryDir dir;
    PortScanner scanner(dir.path());
    QList<PortEntry> rows = scanner.snapshot().entries;
    rows.removeIf([&](const PortEntry &e) { return e.port != master.port(); });
    QCOMPARE(rows.size(), 1);
    const PortEntry row = rows.first();
    QCOMPARE(row.pid, master.pid());
    QCOMPARE(row.extraOwners(), 2);
    QVERIFY(row.startTime > 0);

    const TarnwickResult<PortSnapshot> stopped = scanner.stop(row.pid, row.port, false, row.startTime);
    QVERIFY2(stopped, stopped ? "" : qPrintable(stopped.error().errorDescription()));
    QVERIFY(!stopped->listsPort(row.port));
    QVERIFY(master.waitGone());
    for (const qint32 worker : workers)
        QTRY_VERIFY(!ProcessDetails::statFields(worker) || ::kill(pid_t(worker), 0) != 0);
}

// A row names the process that listed: when the pid has since gone to another process (another start
// time), the stop refuses and signals nothing.
void TestPortScanner::stopRefusesAProcessThatIsNotTheListedOne()
{
    Listener listener;
    QVERIFY(listener.start({}));
    QTemporaryDir dir;
    PortScanner scanner(dir.path());
    const QList<PortEntry> rows = entriesOfPid(scanner.snapshot().entries, listener.pid());
    QCOMPARE(rows.size(), 1);
    const quint64 started = rows.first().startTime;
    QCOMPARE(started, ProcessDetails::statFields(listener.pid())->startTime);
    for (const quint64 other : { started + 1, started - 1 }) {
        const TarnwickResult<PortSnapshot> stopped = scanner.stop(listener.pid(), listener.port(), true, other);
        QVERIFY(!stopped);
        QCOMPARE(stopped.error().kind(), TarnwickError::Kind::terminateFailed);
        QCOMPARE(stopped.error().errorDescription(),
            QStringLiteral("Process %1 is no longer the one that was listed. Refresh and try again.")
                .arg(listener.pid()));
    }
    QVERIFY(listener.isAlive());
    QVERIFY(scanner.stop(listener.pid(), listener.port(), true, started));
    QVERIFY(listener.waitGone());
}

// The stop goes out through pidfd_open and pidfd_send_signal, and no kill tool runs: what strace sees
// of a second process on the core stopping a listener.
void TestPortScanner::stopSignalsThroughAPidfd()
{
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty())
        QSKIP("strace is not installed (scripts/install-deps test)");
    Listener listener;
    QVERIFY(listener.start({}));
    const qint32 pid = listener.pid();
    QTemporaryDir dir;
    const QString trace = dir.filePath("trace");
    QProcess probe;
    probe.start(strace,
        { "-f", "-qq", "-o", trace, "-e", "trace=pidfd_open,pidfd_send_signal,kill,execve",
            QStringLiteral(CORE_PROBE_PATH), "stop", QString::number(pid), QString::number(listener.port()) });
    QVERIFY(probe.waitForFinished(30000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    if (out.isEmpty() && probe.exitCode() != 0)
        QSKIP(qPrintable("strace could not trace here: " + QString::fromUtf8(probe.readAllStandardError())));
    QCOMPARE(out.section('\n', 0, 0), QStringLiteral("stopped"));
    QVERIFY(listener.waitGone());
    const QString log = QString::fromUtf8(readFile(trace));
    QVERIFY2(log.contains(QStringLiteral("pidfd_open(%1, 0)").arg(pid)), qPrintable(log));
    QVERIFY2(log.contains(QRegularExpression("pidfd_send_signal\\(\\d+, SIGTERM, NULL, 0\\) = 0")), qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("/kill\"")), qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("kill(%1,").arg(pid)), qPrintable(log));
}

// In a container's pid namespace the low pids are the user's own programs: a server with pid 2 or 3
// there is stopped like any other, and only the namespace's init is refused.
void TestPortScanner::stopLowPidInAChildPidNamespace()
{
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (::geteuid() != 0 || unshare.isEmpty())
        QSKIP("needs root and unshare for a pid namespace");
    QTemporaryDir dir;
    const QString script = writeScript(dir.path(), "in-namespace",
        "'" LISTENER_PATH "' > '" + dir.filePath("port").toUtf8()
            + "' &\npid=$!\n"
              "while [ ! -s '"
            + dir.filePath("port").toUtf8()
            + "' ]; do sleep 0.05; done\n"
              "echo $pid\n'" CORE_PROBE_PATH "' stop $pid $(cat '"
            + dir.filePath("port").toUtf8()
            + "')\n"
              "'" CORE_PROBE_PATH "' stop 1 1\n");
    QProcess run;
    run.start(unshare, { "--pid", "--fork", "--mount-proc", "--kill-child", script });
    QVERIFY(run.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(run.readAllStandardOutput()).split('\n');
    QVERIFY2(lines.size() >= 4, qPrintable(lines.join('|') + QString::fromUtf8(run.readAllStandardError())));
    QVERIFY2(lines[0].toInt() > 1 && lines[0].toInt() <= 100, qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("stopped"));
    QCOMPARE(lines[3], TarnwickError::systemProcess().errorDescription());
}

void TestPortScanner::stopDeadPidReportsKillMessage()
{
    Listener listener;
    QVERIFY(listener.start({}));
    const qint32 pid = listener.pid();
    listener.stop(SIGKILL);
    QVERIFY(!listener.isRunning());

    QTemporaryDir dir;
    PortScanner scanner(dir.path());
    const TarnwickResult<PortSnapshot> stopped = scanner.stop(pid, std::nullopt, false);
    QVERIFY2(!stopped, "stopping a pid that is gone must fail");
    const TarnwickError &e = stopped.error();
    QCOMPARE(e.kind(), TarnwickError::Kind::terminateFailed);
    QCOMPARE(e.errorDescription(), QStringLiteral("Process %1 could not be stopped: No such process").arg(pid));
}

// A row may be one poll old. When its process has gone, or the port has moved to another
// process, the stop must not signal the pid at all: the kernel may have reused it.
// Without lsof the owner check reads the kernel's socket list and /proc instead, to the same effect.
void TestPortScanner::stopRefusesPidNoLongerOnPort_data()
{
    QTest::addColumn<bool>("withLsof");
    QTest::addRow("lsof") << true;
    QTest::addRow("no lsof installed") << false;
}

void TestPortScanner::stopRefusesPidNoLongerOnPort()
{
    QFETCH(bool, withLsof);
    Listener owner;
    QVERIFY(owner.start({}));
    Listener other;
    QVERIFY(other.start({}));
    QTemporaryDir dir;
    PortTools tools = PortTools::system();
    if (!withLsof)
        tools.lsof = dir.filePath("no-lsof");
    PortScanner scanner(dir.path(), tools);

    const struct {
        qint32 pid;
        qint64 port;
    } staleRows[] = { { owner.pid(), other.port() }, { other.pid(), owner.port() } };
    for (const auto &row : staleRows) {
        const TarnwickResult<PortSnapshot> stopped = scanner.stop(row.pid, row.port, true);
        QVERIFY2(!stopped, "a pid that does not own the port must not be signalled");
        const TarnwickError &e = stopped.error();
        QCOMPARE(e.kind(), TarnwickError::Kind::terminateFailed);
        QCOMPARE(e.errorDescription(),
            QString("Process %1 no longer listens on :%2. Refresh and try again.").arg(row.pid).arg(row.port));
    }
    QVERIFY(owner.isRunning());
    QVERIFY(other.isRunning());

    // The owner of its own port is still stopped.
    const TarnwickResult<PortSnapshot> after = scanner.stop(owner.pid(), owner.port(), true);
    QVERIFY(after);
    QCOMPARE(entriesOfPid(after->entries, owner.pid()).size(), 0);
    QVERIFY(owner.waitGone());
}

// When the owner check cannot answer, the stop says so instead of claiming the process has gone.
// A tool that fails leaves the scan with what the rest gives: nothing without the listing, the
// listing's names without the process table. scan() also says which run failed and how; a listing
// of nothing (lsof exits with 1) is no failure.
void TestPortScanner::scanSaysWhatFailed_data()
{
    QTest::addColumn<QByteArray>("lsof"); // empty: an lsof whose interpreter is missing
    QTest::addColumn<QByteArray>("ps");
    QTest::addColumn<QString>("failure"); // @ stands for the tools' folder; empty: none
    QTest::addColumn<QString>("entries"); // "port process command memory" per entry

    const QByteArray listing = "printf 'p4242\\ncnode\\nn*:3000\\n'";
    const QByteArray table = "echo '4242 2048 node server.js'";
    QTest::addRow("all runs end") << listing << table << ""
                                  << "3000 node node server.js 2";
    QTest::addRow("nothing listens") << QByteArray("exit 1") << table << ""
                                     << "";
    QTest::addRow("lsof cannot start") << QByteArray() << table << "Could not start @/lsof: No such file or directory"
                                       << "";
    QTest::addRow("lsof hangs") << QByteArray("sleep 30") << table << "@/lsof did not finish within 0.3 s"
                                << "";
    QTest::addRow("lsof killed mid-listing")
        << QByteArray("printf 'p4242\\ncnode\\nn*:30'; kill -9 $$") << table << "@/lsof was ended by signal 9 (Killed)"
        << "";
    QTest::addRow("ps killed") << listing << QByteArray("kill -9 $$") << "@/ps was ended by signal 9 (Killed)"
                               << "3000 node node 0";
    QTest::addRow("ps hangs") << listing << QByteArray("sleep 30") << "@/ps did not finish within 0.3 s"
                              << "3000 node node 0";
}

void TestPortScanner::scanSaysWhatFailed()
{
    QFETCH(QByteArray, lsof);
    QFETCH(QByteArray, ps);
    QFETCH(QString, failure);
    QFETCH(QString, entries);
    FakeTools fake(0);
    fake.tools.lsof = writeScript(fake.dir.path(), "lsof", lsof);
    if (lsof.isEmpty()) {
        QFile script(fake.tools.lsof);
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/nonexistent/interpreter\n");
    }
    fake.tools.ps = writeScript(fake.dir.path(), "ps", ps);
    QTemporaryDir dir;
    ToolTimeLimits limits;
    limits.listing = std::chrono::milliseconds(300);
    PortScanner scanner(dir.path(), fake.tools, limits);
    const auto describe = [](const QList<PortEntry> &list) {
        QStringList lines;
        for (const PortEntry &e : list)
            lines << QStringLiteral("%1 %2 %3 %4").arg(e.port).arg(e.process, e.command).arg(e.memoryMB);
        return lines.join(QLatin1Char('\n'));
    };

    const TarnwickResult<QList<PortEntry>> scanned = scanner.scan();
    if (failure.isEmpty()) {
        QVERIFY2(scanned, scanned ? "" : qPrintable(scanned.error().errorDescription()));
        QCOMPARE(describe(*scanned), entries);
    } else {
        QVERIFY2(!scanned, "the failed run went unreported");
        QCOMPARE(scanned.error().kind(), TarnwickError::Kind::toolFailed);
        QCOMPARE(scanned.error().errorDescription(), failure.replace("@", fake.dir.path()));
    }
    QCOMPARE(describe(scanner.scanListeningPorts()), entries);
}

void TestPortScanner::stopSaysWhenOwnerCheckFails_data()
{
    QTest::addColumn<QByteArray>("lsof"); // empty: an lsof whose interpreter is missing
    QTest::addColumn<QString>("reason");
    QTest::addRow("lsof cannot start") << QByteArray() << "Could not start @/lsof: No such file or directory";
    QTest::addRow("lsof hangs") << QByteArray("sleep 30") << "@/lsof did not finish within 0.3 s";
    QTest::addRow("lsof killed") << QByteArray("printf p42; kill -9 $$") << "@/lsof was ended by signal 9 (Killed)";
    QTest::addRow("lsof fails with a message")
        << QByteArray("echo 'lsof: unsupported option' >&2; exit 2") << "lsof: unsupported option";
    QTest::addRow("lsof fails silently") << QByteArray("exit 3") << "@/lsof exited with status 3";
}

void TestPortScanner::stopSaysWhenOwnerCheckFails()
{
    QFETCH(QByteArray, lsof);
    QFETCH(QString, reason);
    FakeTools fake(0);
    fake.tools.lsof = writeScript(fake.dir.path(), "lsof", lsof);
    if (lsof.isEmpty()) {
        // There and executable, so the scanner runs it rather than reading the kernel's list itself.
        QFile script(fake.tools.lsof);
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/nonexistent/interpreter\n");
    }
    QTemporaryDir dir;
    ToolTimeLimits limits;
    limits.listing = std::chrono::milliseconds(300);
    PortScanner scanner(dir.path(), fake.tools, limits);
    const TarnwickResult<PortSnapshot> stopped = scanner.stop(4242, 3000, false);
    QVERIFY2(!stopped, "the stop went ahead without an answer from the owner check");
    const TarnwickError &e = stopped.error();
    QCOMPARE(e.kind(), TarnwickError::Kind::terminateFailed);
    QCOMPARE(e.errorDescription(), "Could not check process 4242: " + QString(reason).replace("@", fake.dir.path()));
    QCOMPARE(fake.killArgs(), QString());
}

// Without privileges lsof cannot see another user's sockets, and kill may not signal them; the
// refusal must say whose process it is rather than that it has gone. Runs only as root, which can
// start the listener as nobody and the stop as a third user (uid 1).
void TestPortScanner::stopRefusesAnotherUsersListener()
{
    if (::geteuid() != 0)
        QSKIP("needs root to run a listener and a stop as two other users");
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (setpriv.isEmpty())
        QSKIP("setpriv (util-linux) is not installed");
    if (!::getpwnam("nobody"))
        QSKIP("needs the account nobody");
    const CoreTest::SharedCopy probeCopy(QStringLiteral(CORE_PROBE_PATH));
    QVERIFY(!probeCopy.path().isEmpty());
    const auto as = [&](int uid) {
        return QStringList { setpriv, QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
            "--clear-groups" };
    };

    Listener listener;
    QVERIFY(listener.start({ "--as-user", "nobody", "--v4", "--v6" }));
    // The stop as uid 1, through lsof and, as where none is installed, through the kernel's list.
    const auto stop = [&](qint32 pid, qint64 port, bool withLsof) {
        QStringList command
            = as(1) + QStringList { probeCopy.path(), "stop", QString::number(pid), QString::number(port) };
        if (!withLsof)
            command << "no-lsof";
        QProcess probe;
        probe.start(command.first(), command.mid(1));
        probe.waitForFinished(30000);
        return QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    };
    const QString refusal = QString("Process %1 belongs to another user.").arg(listener.pid());
    QCOMPARE(stop(listener.pid(), listener.port(), true), (QStringList { refusal, refusal }));
    QCOMPARE(stop(listener.pid(), listener.port(), false), (QStringList { refusal, refusal }));
    QVERIFY(listener.isRunning());

    // Once it has gone, the same stop says so.
    const qint32 pid = listener.pid();
    const qint64 port = listener.port();
    listener.stop(SIGKILL);
    const QString gone = QString("Process %1 no longer listens on :%2. Refresh and try again.").arg(pid).arg(port);
    QCOMPARE(stop(pid, port, true).value(0), gone);
    QCOMPARE(stop(pid, port, false).value(0), gone);
}

// A kill tool that never returns is killed at its limit, and the stop fails saying so.
void TestPortScanner::stopWithHungKillTimesOut()
{
    FakeTools fake(0);
    fake.tools.kill
        = writeScript(fake.dir.path(), "kill", "echo $$ > '" + fake.dir.filePath("kill-pid").toUtf8() + "'\nsleep 30");
    QTemporaryDir dir;
    ToolTimeLimits limits;
    limits.kill = std::chrono::milliseconds(300);
    PortScanner scanner(dir.path(), fake.tools, limits);
    const TarnwickResult<PortSnapshot> stopped = scanner.stop(4242, std::nullopt, false);
    QVERIFY2(!stopped, "a kill that never ended counted as a stop");
    const TarnwickError &e = stopped.error();
    QCOMPARE(e.errorDescription(), fake.tools.kill + " did not finish within 0.3 s");
    // Killed and reaped: the pid is free, not a zombie.
    const pid_t killPid = readFile(fake.dir.filePath("kill-pid")).trimmed().toInt();
    QVERIFY(killPid > 0);
    QCOMPARE(::kill(killPid, 0), -1);
    QCOMPARE(errno, ESRCH);
}

// A snapshot whose lsof hangs until this test releases it; meanwhile a stop refusal, which
// needs only the locked-port list, must answer. Were the lock held across the child, the
// refusal would wait for lsof, and lsof gives up after five seconds and says so.
void TestPortScanner::lockIsFreeWhileToolsRun()
{
    FakeTools fake(0);
    const QByteArray started = fake.dir.filePath("started").toUtf8();
    const QByteArray release = fake.dir.filePath("release").toUtf8();
    const QByteArray timedOut = fake.dir.filePath("timed-out").toUtf8();
    fake.tools.lsof = writeScript(fake.dir.path(), "lsof",
        "touch '" + started + "'\ni=0\nwhile [ ! -e '" + release + "' ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); "
            + "done\n[ -e '" + release + "' ] || touch '" + timedOut + "'");
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("state.json"), "{\"protected_ports\": [3000]}"));
    PortScanner scanner(dir.path(), fake.tools);

    std::thread slow([&] { scanner.snapshot(); });
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QString::fromUtf8(started)), 5000);
    const TarnwickResult<PortSnapshot> stopped = scanner.stop(4242, 3000, false);
    const bool refused = !stopped && stopped.error().kind() == TarnwickError::Kind::protectedPort;
    QFile(QString::fromUtf8(release)).open(QIODevice::WriteOnly);
    slow.join();
    QVERIFY(refused);
    QVERIFY2(!QFileInfo::exists(QString::fromUtf8(timedOut)), "the refusal waited for the running lsof");
}

// Snapshots on several threads while another thread locks and unlocks: nobody deadlocks,
// and every snapshot sees one whole list the toggler passed through, never a mixture.
void TestPortScanner::snapshotsWhileToggling()
{
    QTemporaryDir dir;
    PortScanner scanner(dir.path());
    const QList<qint64> ports { 1, 2, 3, 4, 5 };
    QList<QList<qint64>> valid { {} };
    for (qsizetype i = 1; i <= ports.size(); ++i)
        valid.append(ports.first(i));
    for (qsizetype i = 1; i <= ports.size(); ++i)
        valid.append(ports.sliced(i));

    std::atomic<bool> done { false };
    std::atomic<int> finished { 0 };
    constexpr int readers = 3;
    std::vector<QList<QList<qint64>>> seen(readers);
    std::vector<std::thread> threads;
    for (int r = 0; r < readers; ++r) {
        threads.emplace_back([&, r] {
            while (!done)
                seen[r].append(scanner.snapshot().protectedPorts);
            ++finished;
        });
    }
    threads.emplace_back([&] {
        for (int round = 0; round < 2; ++round) {
            for (const qint64 port : ports)
                scanner.toggleProtected(port);
            for (const qint64 port : ports)
                scanner.toggleProtected(port);
        }
        done = true;
        ++finished;
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (finished < readers + 1) {
        if (std::chrono::steady_clock::now() > deadline)
            qFatal("snapshots and toggles did not finish: deadlock");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (std::thread &t : threads)
        t.join();

    int total = 0;
    for (const QList<QList<qint64>> &lists : seen) {
        for (const QList<qint64> &list : lists) {
            QVERIFY2(valid.contains(list), qPrintable(QString("torn list of %1 ports").arg(list.size())));
            ++total;
        }
    }
    QVERIFY(total > 0);
    QCOMPARE(scanner.snapshot().protectedPorts, QList<qint64>());
}

// A server of nobody's that the listing cannot see, as lsof run by an unprivileged user cannot: the lsof
// stand-in prints nothing (lsof as root would list it), while the kernel's socket list is the real one.
void TestPortScanner::otherUsersListenerIsListedButNeverStopped()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to run the listener as nobody");
    if (!::getpwnam("nobody"))
        QSKIP("needs the account nobody");
    Listener server;
    QVERIFY(server.start({ "--as-user", "nobody", "--any" }));

    FakeTools fake(0);
    fake.tools.otherUsers = true;
    QTemporaryDir dir;
    PortScanner scanner(dir.path(), fake.tools);
    const auto rowOf = [&](const PortSnapshot &snapshot) {
        std::optional<PortEntry> found;
        for (const PortEntry &e : snapshot.entries)
            if (e.port == server.port())
                found = e;
        return found;
    };
    const std::optional<PortEntry> row = rowOf(scanner.snapshot());
    QVERIFY(row);
    QVERIFY(!row->hasProcess());
    QCOMPARE(row->user, QStringLiteral("nobody"));
    QCOMPARE(row->addresses, QStringList { "*" });
    QVERIFY(row->isReachableFromNetwork());
    QCOMPARE(row->isDev, PortLogic::isDevPort(row->port, QString()));

    // Asked anyway, with either signal, the scanner refuses before any kill runs.
    for (const bool force : { false, true }) {
        const TarnwickResult<PortSnapshot> stopped = scanner.stop(row->pid, row->port, force);
        QVERIFY2(!stopped, "terminate did not refuse");
        const TarnwickError &error = stopped.error();
        QCOMPARE(error.kind(), TarnwickError::Kind::otherUser);
        QCOMPARE(error.errorDescription(),
            QStringLiteral("Port :%1 is owned by nobody and cannot be stopped.").arg(server.port()));
    }
    QCOMPARE(fake.killArgs(), QString());
    QVERIFY(server.isAlive());

    // Locking covers it like any port: the lock is the port's, whoever listens on it.
    QVERIFY(rowOf(scanner.toggleProtected(server.port()))->isProtected);

    // Without the kernel's list, stand-in tools list exactly what they print.
    fake.tools.otherUsers = false;
    PortScanner plain(dir.path(), fake.tools);
    QVERIFY(!rowOf(plain.snapshot()));
}

QTEST_GUILESS_MAIN(TestPortScanner)
#include "tst_portscanner.moc"
