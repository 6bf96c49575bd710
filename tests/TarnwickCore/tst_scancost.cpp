// What one scan leaves behind and what it reads: the process table is built for the listening
// processes alone and must say exactly what the whole table says about them; a run of a tool
// leaves no descriptor or thread behind, however it ends, so polling all day cannot exhaust them.
#include "PortDiscovery.h"
#include "PortLogic.h"
#include "PortScanner.h"
#include "ProcessRunner.h"
#include "TestNetwork.h"
#include "TestScript.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using TestSupport::writeScript;

namespace {

// ps lines that take each branch of the line rule, listed pids and others mixed.
const QStringList oddLines {
    QStringLiteral("  4242 512 node /srv/app/server.js --port 3000"),
    QStringLiteral("500 1024 first"),
    QStringLiteral("500 2048 second"),
    QStringLiteral("500 lots third, unparsable, leaves the second"),
    QStringLiteral("501 4096 unlisted"),
    QStringLiteral("+77 1536 signed pid"),
    QStringLiteral("\t12\t2048\tcmd\t"),
    QString::fromUtf8("\u00a013 1024 no-break space"),
    QStringLiteral("2147483647 0 largest"),
    QStringLiteral("2147483648 1 out of range"),
    QStringLiteral("14"),
    QStringLiteral("15   "),
    QStringLiteral("12.5 1 fraction"),
    QStringLiteral("- 1 bare sign"),
    QStringLiteral("PID RSS COMMAND"),
    QStringLiteral("16 2048"),
    QStringLiteral("17 2048 cr\r"),
    QStringLiteral("   \t "),
};

QString describe(const ProcessTable &table)
{
    QStringList out;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        out << QStringLiteral("%1 %2 %3").arg(it.key()).arg(it->memoryMB).arg(it->command);
    out.sort();
    return out.join(QLatin1Char('|'));
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

int threads()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::NoDotAndDotDot | QDir::Dirs).size());
}

} // namespace

class TestScanCost : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The listeners of this test are the only ones it sees, whatever else listens on the machine.
    void initTestCase()
    {
        if (!TestSupport::enterPrivateNetwork())
            qWarning("no private network namespace (needs root): other listeners on this machine may show");
    }
    void pidRuleMatchesLineRule_data();
    void pidRuleMatchesLineRule();
    void tableForListedPidsMatchesWholeTable_data();
    void tableForListedPidsMatchesWholeTable();
    void listedPids_data();
    void listedPids();
    void scanJoinsOnlyListedProcesses();
    void runsLeaveNoDescriptorOrThread_data();
    void runsLeaveNoDescriptorOrThread();
};

// The restricted table skips a line on its pid alone, so the pid rule must agree with the line
// rule wherever the line rule finds a process.
void TestScanCost::pidRuleMatchesLineRule_data()
{
    QTest::addColumn<QString>("line");
    for (const QString &line : oddLines)
        QTest::addRow("%s", qPrintable(QString(line).replace(QLatin1Char('\t'), QLatin1String("\\t")))) << line;
}

void TestScanCost::pidRuleMatchesLineRule()
{
    QFETCH(QString, line);
    const std::optional<ProcessLine> parsed = PortLogic::parsePSLine(line);
    const std::optional<qint32> pid = PortLogic::parsePSLinePid(line);
    if (parsed) {
        QVERIFY(pid);
        QCOMPARE(*pid, parsed->pid);
    }
}

void TestScanCost::tableForListedPidsMatchesWholeTable_data()
{
    QTest::addColumn<QList<qint32>>("pids");
    QTest::addRow("listed and unlisted, later line wins") << QList<qint32> { 4242, 500, 77, 12, 13 };
    QTest::addRow("extremes and lines without memory") << QList<qint32> { 2147483647, 14, 15, 16, 17 };
    QTest::addRow("pids ps does not list") << QList<qint32> { 9, 10, 11 };
    QTest::addRow("none listed") << QList<qint32> {};
}

void TestScanCost::tableForListedPidsMatchesWholeTable()
{
    QFETCH(QList<qint32>, pids);
    const QString listing = oddLines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    const QSet<qint32> wanted(pids.cbegin(), pids.cend());

    ProcessTable expected = PortDiscovery::parseProcessTable(listing);
    expected.removeIf([&](const auto &it) { return !wanted.contains(it.key()); });
    QCOMPARE(describe(PortDiscovery::parseProcessTable(listing, wanted)), describe(expected));
}

void TestScanCost::listedPids_data()
{
    QTest::addColumn<QString>("lsof");
    QTest::addColumn<QList<qint32>>("pids");
    QTest::addRow("every p line, once") << "p4242\ncnode\nf23\nn*:3000\np100\nn*:5432\np4242\nn*:3001\n"
                                        << QList<qint32> { 4242, 100 };
    QTest::addRow("p lines that do not parse") << "p\npxyz\np12.5\np2147483648\np+7\nn*:3000\n" << QList<qint32> { 7 };
    QTest::addRow("only p lines name processes") << "c4242\nn4242\nf4242\n" << QList<qint32> {};
}

void TestScanCost::listedPids()
{
    QFETCH(QString, lsof);
    QFETCH(QList<qint32>, pids);
    QCOMPARE(PortDiscovery::listedPids(lsof), QSet<qint32>(pids.cbegin(), pids.cend()));
}

// A fake ps with many processes: the scan takes memory and command from the listed pid's last
// valid line and is not misled by unlisted ones.
void TestScanCost::scanJoinsOnlyListedProcesses()
{
    QTemporaryDir dir;
    QByteArray ps;
    for (int pid = 1000; pid < 3000; ++pid)
        ps += QByteArray::number(pid) + " 4096 /usr/bin/other-" + QByteArray::number(pid) + '\n';
    ps += "4242 1024 node first\n4242 2048 node server.js\n4242 lots broken\n";
    QFile listing(dir.filePath(QStringLiteral("ps.txt")));
    QVERIFY(listing.open(QIODevice::WriteOnly));
    listing.write(ps);
    listing.close();

    PortTools tools;
    tools.lsof = writeScript(
        dir.path(), QStringLiteral("lsof"), "printf 'p4242\\ncnode\\nn*:3000\\np4343\\ncpy\\nn*:8000\\n'");
    tools.ps = writeScript(dir.path(), QStringLiteral("ps"), "cat '" + listing.fileName().toUtf8() + "'");
    tools.kill = writeScript(dir.path(), QStringLiteral("kill"), "exit 1");
    const QList<PortEntry> entries = PortScanner(dir.path(), tools).scanListeningPorts();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].pid, 4242);
    QCOMPARE(entries[0].memoryMB, 2.0);
    QCOMPARE(entries[0].command, QStringLiteral("node server.js"));
    QCOMPARE(entries[1].pid, 4343);
    QCOMPARE(entries[1].memoryMB, 0.0);
    QCOMPARE(entries[1].command, QStringLiteral("py"));
}

// Every way a run can end, many times over: the descriptor and thread counts come back to where
// they were. A pipe left open per run would reach the process's limit within a day of polling.
void TestScanCost::runsLeaveNoDescriptorOrThread_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("starts");
    QTest::addRow("success with output on both pipes") << "script" << QByteArray("echo out; echo err >&2") << true;
    QTest::addRow("failure") << "script" << QByteArray("exit 3") << true;
    QTest::addRow("killed by a signal") << "script" << QByteArray("kill -9 $$") << true;
    QTest::addRow("killed at its time limit, with a child of its own")
        << "hung" << QByteArray("sleep 30 & sleep 30") << true;
    QTest::addRow("more than a pipe buffer")
        << "script" << QByteArray("head -c 200000 /dev/zero; head -c 200000 /dev/zero >&2") << true;
    // A tool that is not installed: the scanner keeps its usual path and fails to start it on every poll.
    QTest::addRow("missing program") << "missing" << QByteArray() << false;
    QTest::addRow("not executable") << "plain" << QByteArray("echo never") << false;
    QTest::addRow("a directory") << "directory" << QByteArray() << false;
}

void TestScanCost::runsLeaveNoDescriptorOrThread()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, script);
    QFETCH(bool, starts);
    QTemporaryDir dir;
    QString program = dir.filePath(QStringLiteral("tool"));
    if (kind == QLatin1String("script") || kind == QLatin1String("plain") || kind == QLatin1String("hung"))
        program = writeScript(dir.path(), QStringLiteral("tool"), script);
    const std::chrono::milliseconds limit(kind == QLatin1String("hung") ? 20 : 10000);
    if (kind == QLatin1String("plain"))
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner));
    if (kind == QLatin1String("directory"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("tool")));

    const TarnwickResult<ProcessResult> first = ProcessRunner::run(program, {}, limit); // whatever Qt sets up once
    QCOMPARE(!first && first.error().errorDescription().startsWith(QStringLiteral("Could not start ")), !starts);
    const int descriptors = openDescriptors();
    const int threadsBefore = threads();
    for (int i = 0; i < 60; ++i)
        ProcessRunner::run(program, {}, limit);
    QCOMPARE(openDescriptors(), descriptors);
    QCOMPARE(threads(), threadsBefore);
}

QTEST_GUILESS_MAIN(TestScanCost)
#include "tst_scancost.moc"
