/*
 * Data-driven Qt tests for four PortLogic functions: deciding whether a port counts as a dev port,
 * ranking ports, sorting entries and parsing one line of process output. Qt Test runs a slot's
 * matching _data slot first, then calls the slot once per row, and QFETCH reads that row's
 * columns. The layers lean on one another: sort rows take their dev flag from isDevPort and their
 * expected order from the ranks checked in priorityRank. A changed rule there can therefore fail
 * sort rows too.
 */
#include "PortLogic.h"

#include <QTest>

namespace {

// The dev flag is computed by the classifier under test, not passed in, so the process name picks
// the sort group: 60000 with "node" is dev, 10000 with "sshd" is not.
PortEntry entry(qint64 port, qint32 pid, const QString &process)
{
    PortEntry e;
    e.port = port;
    e.pid = pid;
    e.process = process;
    e.isDev = PortLogic::isDevPort(port, process);
    return e;
}

// "port/pid" for each entry, so a wrong order reads clearly in a failure message.
QStringList order(const QList<PortEntry> &entries)
{
    QStringList out;
    for (const PortEntry &e : entries)
        out << QStringLiteral("%1/%2").arg(e.port).arg(e.pid);
    return out;
}

} // namespace

// Qt Test finds the tests through the meta-object, so they must stay private slots, and a table
// slot must keep its test's name plus "_data" or the test gets no rows.
class TestPortLogic : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isDevPort_data();
    void isDevPort();
    void priorityRank_data();
    void priorityRank();
    void sortEntries_data();
    void sortEntries();
    void sortEntriesLeavesInputAlone();
    void parsePSLine_data();
    void parsePSLine();
};

void TestPortLogic::isDevPort_data()
{
    // Row values must match the column type exactly, which is why ports are wrapped in qint64(); a
    // bare int literal would fail the type check at run time.
    QTest::addColumn<qint64>("port");
    QTest::addColumn<QString>("process");
    QTest::addColumn<bool>("dev");

    // The numeric ranges hold for any name, both ends included.
    QTest::addRow("2999 any name") << qint64(2999) << "sshd" << true;
    QTest::addRow("3000 any name") << qint64(3000) << "sshd" << true;
    QTest::addRow("9999 any name") << qint64(9999) << "" << true;
    QTest::addRow("1420 any name") << qint64(1420) << "sshd" << true;
    QTest::addRow("1499 any name") << qint64(1499) << "sshd" << true;
    QTest::addRow("2000 any name") << qint64(2000) << "sshd" << true;
    // The next four ports sit just outside the ranges 1420-1499 and 2000-9999, so with a plain
    // name they must come out false.
    QTest::addRow("1419 plain name") << qint64(1419) << "sshd" << false;
    QTest::addRow("1500 plain name") << qint64(1500) << "sshd" << false;
    QTest::addRow("1999 plain name") << qint64(1999) << "sshd" << false;
    QTest::addRow("10000 plain name") << qint64(10000) << "sshd" << false;
    QTest::addRow("10000 node") << qint64(10000) << "node" << true;
    // The fixed set.
    QTest::addRow("27017 any name") << qint64(27017) << "sshd" << true;
    QTest::addRow("6379 any name") << qint64(6379) << "" << true;
    QTest::addRow("80") << qint64(80) << "nginx" << true;
    QTest::addRow("443") << qint64(443) << "nginx" << true;
    QTest::addRow("11434") << qint64(11434) << "x" << true;
    QTest::addRow("81 plain name") << qint64(81) << "nginx" << false;
    // Names: lower-cased substring anywhere, short name only.
    QTest::addRow("27018 mongod via go") << qint64(27018) << "mongod" << true;
    QTest::addRow("27018 sshd") << qint64(27018) << "sshd" << false;
    // 631 lies in neither range nor the fixed set, so in these rows the name alone decides.
    QTest::addRow("631 cupsd") << qint64(631) << "cupsd" << false;
    QTest::addRow("631 Node upper case") << qint64(631) << "Node" << true;
    QTest::addRow("631 PYTHON3.11") << qint64(631) << "PYTHON3.11" << true;
    QTest::addRow("631 nextcloud") << qint64(631) << "nextcloud" << true;
    QTest::addRow("631 workerd") << qint64(631) << "workerd" << true;
    QTest::addRow("631 uvicorn") << qint64(631) << "uvicorn" << true;
    QTest::addRow("631 empty name") << qint64(631) << "" << false;
    // The sign counts: -3000 must not be treated like 3000, which is inside a range.
    QTest::addRow("negative port") << qint64(-3000) << "sshd" << false;
}

void TestPortLogic::isDevPort()
{
    QFETCH(qint64, port);
    QFETCH(QString, process);
    QFETCH(bool, dev);
    QCOMPARE(PortLogic::isDevPort(port, process), dev);
}

void TestPortLogic::priorityRank_data()
{
    QTest::addColumn<qint64>("port");
    QTest::addColumn<int>("rank");
    // Ranks are positions in this order, so inserting a port shifts the later ones. 80 and 443
    // come last, behind the other listed ports.
    const QList<std::pair<qint64, int>> listed { { 3000, 0 }, { 3001, 1 }, { 4000, 2 }, { 4321, 3 }, { 5173, 4 },
        { 5174, 5 }, { 5175, 6 }, { 5432, 7 }, { 8000, 8 }, { 8080, 9 }, { 8787, 10 }, { 9222, 11 }, { 11434, 12 },
        { 80, 13 }, { 443, 14 } };
    for (const auto &[port, rank] : listed)
        QTest::addRow("%lld", port) << port << rank;
    // Unlisted ports share rank 20, above the highest listed rank of 14, so they sort last. 3002
    // shows that being in a dev range gives no rank of its own.
    QTest::addRow("9999 unlisted") << qint64(9999) << 20;
    QTest::addRow("3002 unlisted") << qint64(3002) << 20;
    QTest::addRow("0 unlisted") << qint64(0) << 20;
}

void TestPortLogic::priorityRank()
{
    QFETCH(qint64, port);
    QFETCH(int, rank);
    QCOMPARE(PortLogic::priorityRank(port), rank);
}

void TestPortLogic::sortEntries_data()
{
    QTest::addColumn<QList<PortEntry>>("input");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("empty") << QList<PortEntry>() << QStringList();
    // Ranks here are 0 for 3000, 9 for 8080 and 13 for 80. 5000 and 60000 tie at 20 and are both
    // dev, so the port number settles them.
    QTest::addRow("ranks first, then unlisted dev entries by port") << QList<PortEntry> { entry(8080, 1, "node"),
        entry(3000, 2, "node"), entry(80, 3, "node"), entry(5000, 4, "node"),
        entry(60000, 5, "node") } << QStringList { "3000/2", "8080/1", "80/3", "5000/4", "60000/5" };
    QTest::addRow("dev before non-dev among unlisted, whatever the port") << QList<PortEntry> { entry(10000, 1, "sshd"),
        entry(60000, 2, "node") } << QStringList { "60000/2", "10000/1" };
    QTest::addRow("well-known web ports after listed dev ports, before unlisted")
        << QList<PortEntry> { entry(3500, 1, "x"), entry(443, 2, "x"), entry(11434, 3, "x"), entry(80, 4, "x") }
        << QStringList { "11434/3", "80/4", "443/2", "3500/1" };
    // Rank, dev flag and port are all equal, so only a stable sort keeps 9, 3, 7. The pids are
    // neither rising nor falling, which would expose a tie-break on pid.
    QTest::addRow("ties keep their given order")
        << QList<PortEntry> { entry(5432, 9, "postgres"), entry(5432, 3, "postgres"), entry(5432, 7, "postgres") }
        << QStringList { "5432/9", "5432/3", "5432/7" };
    QTest::addRow("non-dev unlisted by port") << QList<PortEntry> { entry(10002, 1, "a"), entry(10001, 2, "b"),
        entry(631, 3, "cupsd") } << QStringList { "631/3", "10001/2", "10002/1" };
}

void TestPortLogic::sortEntries()
{
    QFETCH(QList<PortEntry>, input);
    QFETCH(QStringList, expected);
    QCOMPARE(order(PortLogic::sortEntries(input)), expected);
}

void TestPortLogic::sortEntriesLeavesInputAlone()
{
    // Deliberately out of order: 3000 has rank 0 and 60000 is unlisted, so sorting in place would
    // swap them and the comparison would fail.
    const QList<PortEntry> input { entry(60000, 1, "node"), entry(3000, 2, "node") };
    const QList<PortEntry> copy = input;
    PortLogic::sortEntries(input);
    QCOMPARE(input, copy);
}

void TestPortLogic::parsePSLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<qint32>("pid");
    QTest::addColumn<double>("memoryMB");
    QTest::addColumn<QString>("command");

    // The memory field is in KiB and the result in MiB, rounded to one decimal: 512 / 1024 = 0.5.
    QTest::addRow("typical, separators inside command kept") << "  4242 512 node /srv/app/server.js --port 3000" << true
                                                             << 4242 << 0.5 << "node /srv/app/server.js --port 3000";
    QTest::addRow("inner runs of blanks kept") << "7 1024 a  b\tc" << true << 7 << 1.0 << "a  b\tc";
    QTest::addRow("1536 KiB") << "77 1536 /bin/app" << true << 77 << 1.5 << "/bin/app";
    // 51 / 1024 is about 0.0498 and rounds to 0.0, while 52 / 1024 is about 0.0508 and rounds to
    // 0.1.
    QTest::addRow("51 KiB rounds down") << "77 51 x" << true << 77 << 0.0 << "x";
    QTest::addRow("52 KiB rounds up") << "77 52 x" << true << 77 << 0.1 << "x";
    // 51.2 KiB is exactly 0.05 MiB: the half goes away from zero.
    QTest::addRow("exact half rounds up") << "77 51.2 x" << true << 77 << 0.1 << "x";
    QTest::addRow("negative half away from zero") << "77 -51.2 x" << true << 77 << -0.1 << "x";
    QTest::addRow("exponent form") << "77 2.048e3 x" << true << 77 << 2.0 << "x";
    QTest::addRow("too small for a double reads as 0") << "77 1e-400 x" << true << 77 << 0.0 << "x";
    // The exponent does not fit a signed 64-bit integer, yet the line must still parse, with
    // memory 0. Underflow is accepted, unlike the overflow rows below.
    QTest::addRow("far below the smallest double") << "77 -0.00001e-99999999999999999999 x" << true << 77 << 0.0 << "x";
    QTest::addRow("no command") << "12 2048" << true << 12 << 2.0 << "";
    QTest::addRow("trailing blanks, no command") << "12 2048 \t " << true << 12 << 2.0 << "";
    QTest::addRow("tabs as separators") << "\t12\t2048\tcmd\t" << true << 12 << 2.0 << "cmd";
    QTest::addRow("no-break space trims") << QString::fromUtf8("\u00a012 2048 cmd\u00a0") << true << 12 << 2.0 << "cmd";
    QTest::addRow("signed pid") << "+12 2048 cmd" << true << 12 << 2.0 << "cmd";
    QTest::addRow("largest pid") << "2147483647 0 cmd" << true << 2147483647 << 0.0 << "cmd";
    // A carriage return at the end stays in the command, although blanks, tabs and no-break spaces
    // there are trimmed.
    QTest::addRow("trailing line break kept in command") << "12 2048 cmd\r" << true << 12 << 2.0 << "cmd\r";

    // Rows that must be rejected still fill every column; the zeros and empty command are
    // placeholders that the test never fetches.
    QTest::addRow("only a pid") << "4242" << false << 0 << 0.0 << "";
    QTest::addRow("pid and blanks") << "4242   " << false << 0 << 0.0 << "";
    QTest::addRow("memory abc") << "4242 abc node" << false << 0 << 0.0 << "";
    QTest::addRow("memory inf") << "4242 inf node" << false << 0 << 0.0 << "";
    QTest::addRow("memory nan") << "4242 nan node" << false << 0 << 0.0 << "";
    QTest::addRow("memory overflows") << "4242 1e999 node" << false << 0 << 0.0 << "";
    // 0.0001e400 equals 1e396, still beyond the largest double of about 1.8e308, so the small
    // mantissa does not rescue it.
    QTest::addRow("memory overflows with a tiny-looking mantissa") << "4242 0.0001e400 node" << false << 0 << 0.0 << "";
    QTest::addRow("memory with unit") << "4242 12k node" << false << 0 << 0.0 << "";
    QTest::addRow("pid not a number") << "PID RSS COMMAND" << false << 0 << 0.0 << "";
    // One above the largest 32-bit signed value, the counterpart of the accepted "largest pid"
    // row.
    QTest::addRow("pid out of range") << "2147483648 1 x" << false << 0 << 0.0 << "";
    QTest::addRow("pid with fraction") << "12.5 1 x" << false << 0 << 0.0 << "";
    QTest::addRow("bare sign") << "- 1 x" << false << 0 << 0.0 << "";
    // A line break does not separate fields, unlike a blank or a tab.
    QTest::addRow("line break before memory") << "12\n2048 x" << false << 0 << 0.0 << "";
    QTest::addRow("empty") << "" << false << 0 << 0.0 << "";
    QTest::addRow("blanks only") << "   \t " << false << 0 << 0.0 << "";
}

void TestPortLogic::parsePSLine()
{
    QFETCH(QString, line);
    QFETCH(bool, parses);
    const std::optional<ProcessLine> parsed = PortLogic::parsePSLine(line);
    // QCOMPARE returns from the test on a mismatch, so the dereferences below are reached only
    // when a value exists.
    QCOMPARE(parsed.has_value(), parses);
    if (!parses)
        return;
    QFETCH(qint32, pid);
    QFETCH(double, memoryMB);
    QFETCH(QString, command);
    QCOMPARE(parsed->pid, pid);
    // Doubles are compared with a relative tolerance, so 0.1 need not match bit for bit, but an
    // expected 0.0 matches only zero.
    QCOMPARE(parsed->memoryMB, memoryMB);
    QCOMPARE(parsed->command, command);
}

// Generates a main() with a QCoreApplication, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPortLogic)
#include "tst_portlogic.moc"
