/*
 * Checks the port records and their JSON state file: identity and equality of entries, the dev
 * count, and what loading and storing do with good, bad, missing and hostile files. The file tests
 * work in a fresh temporary directory, put a file, link, FIFO or directory at state.json or leave
 * it out, call the static load or store, and compare the resulting list or the bytes on disk.
 * Tests share no state, so they can run alone or in another order. The last one also starts a
 * separate writer program and kills it over and over.
 */
#include "PortRecords.h"
#include "StateWriterLists.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Fixes process, command and memory, so two calls with equal arguments give equal entries.
// isProtected keeps its default, which lets a caller set it to make a difference.
PortEntry entry(qint64 port, qint32 pid, bool isDev)
{
    PortEntry e;
    e.port = port;
    e.pid = pid;
    e.process = QStringLiteral("node");
    e.command = QStringLiteral("node server.js");
    e.memoryMB = 12.5;
    e.isDev = isDev;
    return e;
}

// Succeeds only if the file opens and write takes every byte. The QFile closes on return, so the
// caller can read the path straight afterwards.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened and an empty one both give an empty array, so a test that must tell
// them apart checks existence separately.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs each private slot as a test, and first calls the slot with the same name plus
// _data, if there is one, to fill the table that QFETCH reads from. Renaming one of a pair means
// renaming the other.
class TestPortRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entryId_data();
    void entryId();
    void equality();
    void devCount_data();
    void devCount();

    void loadInvalidGivesEmptyState_data();
    void loadInvalidGivesEmptyState();
    void loadKeepsOrderAndDuplicates_data();
    void loadKeepsOrderAndDuplicates();
    void loadMissingOrUnreadable();
    void loadOnlyRegularFilesWithinCap_data();
    void loadOnlyRegularFilesWithinCap();
    void storeWritesOnlyKnownKeySorted();
    void storeCreatesMissingDirectories();
    void storeFailureIsReported();
    void storeReplacesLinkNeverItsTarget_data();
    void storeReplacesLinkNeverItsTarget();
    void storeReplacesAtomically();
};

void TestPortRecords::entryId_data()
{
    QTest::addColumn<qint64>("port");
    QTest::addColumn<qint32>("pid");
    QTest::addColumn<QString>("id");
    // A value streamed into a row must have exactly the column's type, hence the cast to qint64; a
    // plain int literal already is a qint32.
    QTest::addRow("plain") << qint64(3000) << 4242 << "3000-4242";
    QTest::addRow("no padding") << qint64(80) << 7 << "80-7";
    // The separator and the minus sign both stay: 8080, a hyphen and -5 give "8080--5".
    QTest::addRow("negative pid keeps its sign") << qint64(8080) << -5 << "8080--5";
}

void TestPortRecords::entryId()
{
    QFETCH(qint64, port);
    QFETCH(qint32, pid);
    QFETCH(QString, id);
    QCOMPARE(entry(port, pid, true).id(), id);
}

void TestPortRecords::equality()
{
    const PortEntry base = entry(3000, 1, true);
    QVERIFY(base == entry(3000, 1, true));
    // Every field takes part; the two processes on one port also get different ids.
    QList<PortEntry> variants(7, base);
    // Each copy differs from base in a single field, so an equality operator that skips a field
    // fails on that variant. A new field in PortEntry needs another variant here and a larger
    // count above.
    variants[0].port = 3001;
    variants[1].pid = 2;
    variants[2].process = "deno";
    variants[3].command = "node other.js";
    variants[4].memoryMB = 12.6;
    variants[5].isDev = false;
    variants[6].isProtected = true;
    for (const PortEntry &v : variants)
        QVERIFY(!(v == base));
    QVERIFY(variants[1].id() != base.id());

    const PortSnapshot snapshot { { base }, { 3000 } };
    QVERIFY(snapshot == (PortSnapshot { { base }, { 3000 } }));
    // The protected ports are compared as a list and not as a set: a second 3000 makes the
    // snapshots differ.
    QVERIFY(!(snapshot == (PortSnapshot { { base }, { 3000, 3000 } })));
    // variants[6] differs from base in isProtected alone, which shows that snapshot equality
    // reaches down into the fields of its entries.
    QVERIFY(!(snapshot == (PortSnapshot { { variants[6] }, { 3000 } })));
}

void TestPortRecords::devCount_data()
{
    QTest::addColumn<QList<PortEntry>>("entries");
    QTest::addColumn<int>("count");
    QTest::addRow("empty") << QList<PortEntry>() << 0;
    // The entry that does not count sits in the middle, so counting must go on past it to reach 2.
    QTest::addRow("two of three") << QList<PortEntry> { entry(3000, 1, true), entry(22222, 2, false),
        entry(5432, 3, true) } << 2;
}

void TestPortRecords::devCount()
{
    QFETCH(QList<PortEntry>, entries);
    QFETCH(int, count);
    // The inner parentheses keep the commas inside the braces from being taken as separators
    // between macro arguments.
    QCOMPARE((PortSnapshot { entries, {} }).devCount(), count);
}

void TestPortRecords::loadInvalidGivesEmptyState_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addRow("empty file") << QByteArray();
    QTest::addRow("not JSON") << QByteArray("protected_ports: [3000]");
    QTest::addRow("truncated JSON") << QByteArray("{\"protected_ports\": [3000, 54");
    QTest::addRow("top-level array") << QByteArray("[3000, 5432]");
    QTest::addRow("missing key") << QByteArray("{\"locked\": [3000]}");
    QTest::addRow("text value") << QByteArray("{\"protected_ports\": \"3000\"}");
    QTest::addRow("null value") << QByteArray("{\"protected_ports\": null}");
    QTest::addRow("number value") << QByteArray("{\"protected_ports\": 3000}");
    QTest::addRow("object value") << QByteArray("{\"protected_ports\": {\"3000\": true}}");
    QTest::addRow("string element") << QByteArray("{\"protected_ports\": [\"3000\"]}");
    // 3000 and 8080 are valid by themselves, yet the expected result is the empty list and not
    // those two: a list is taken whole or not at all.
    QTest::addRow("one bad element spoils all") << QByteArray("{\"protected_ports\": [3000, \"5432\", 8080]}");
    QTest::addRow("fractional element") << QByteArray("{\"protected_ports\": [3000.5]}");
    QTest::addRow("null element") << QByteArray("{\"protected_ports\": [null]}");
    QTest::addRow("boolean element") << QByteArray("{\"protected_ports\": [true]}");
    QTest::addRow("nested array") << QByteArray("{\"protected_ports\": [[3000]]}");
    // This is 2^63, one more than the largest qint64. It must be rejected rather than wrapped or
    // clamped.
    QTest::addRow("beyond 64 bits") << QByteArray("{\"protected_ports\": [9223372036854775808]}");
    // The one row with a valid file: its empty list looks the same to the caller as a rejected
    // file.
    QTest::addRow("empty array") << QByteArray("{\"protected_ports\": []}");
}

void TestPortRecords::loadInvalidGivesEmptyState()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    QVERIFY(writeFile(path, content));
    QCOMPARE(PortStateFile::load(path).protectedPorts, QList<qint64>());
    // A bad file is left as it was until the next store.
    QCOMPARE(readFile(path), content);
}

void TestPortRecords::loadKeepsOrderAndDuplicates_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<qint64>>("ports");
    QTest::addRow("unknown key ignored") << QByteArray("{\"protected_ports\": [3000, 5432], \"theme\": \"dark\"}")
                                         << QList<qint64> { 3000, 5432 };
    QTest::addRow("file order kept") << QByteArray("{\"protected_ports\": [8080, 3000]}")
                                     << QList<qint64> { 8080, 3000 };
    QTest::addRow("duplicates kept") << QByteArray("{\"protected_ports\": [3000, 3000]}")
                                     << QList<qint64> { 3000, 3000 };
    // A double cannot hold 9223372036854775807 and would round it up to 2^63, so this row fails if
    // loading takes integers through floating point.
    QTest::addRow("64-bit extremes") << QByteArray(
        "{\"protected_ports\": [9223372036854775807, -9223372036854775808, 0]}")
                                     << QList<qint64> { INT64_MAX, INT64_MIN, 0 };
    // What matters is the value and not the spelling: 3000.0 and 5e3 are whole numbers and load as
    // 3000 and 5000, while 3000.5 in the table of invalid files is refused.
    QTest::addRow("whole number written with a fraction")
        << QByteArray("{\"protected_ports\": [3000.0, 5e3]}") << QList<qint64> { 3000, 5000 };
}

void TestPortRecords::loadKeepsOrderAndDuplicates()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<qint64>, ports);
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    QVERIFY(writeFile(path, content));
    QCOMPARE(PortStateFile::load(path).protectedPorts, ports);
}

void TestPortRecords::loadMissingOrUnreadable()
{
    QTemporaryDir dir;
    QCOMPARE(PortStateFile::load(dir.filePath("state.json")).protectedPorts, QList<qint64>());
    // A directory where the file should be cannot be read as one.
    QVERIFY(QDir(dir.path()).mkdir("state.json"));
    QCOMPARE(PortStateFile::load(dir.filePath("state.json")).protectedPorts, QList<qint64>());
}

// Every kind of file that is not a small regular one loads as the empty state, at once: a FIFO
// with no writer would block the open, a link to /dev/zero would read without end.
void TestPortRecords::loadOnlyRegularFilesWithinCap_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<qint64>>("ports");
    QTest::addRow("FIFO") << "fifo" << QList<qint64>();
    QTest::addRow("link to /dev/zero") << "zero" << QList<qint64>();
    QTest::addRow("one byte over the cap") << "over" << QList<qint64>();
    QTest::addRow("exactly at the cap") << "at" << QList<qint64> { 3000 };
    QTest::addRow("link to a valid file") << "link" << QList<qint64> { 3000 };
}

void TestPortRecords::loadOnlyRegularFilesWithinCap()
{
    QFETCH(QString, kind);
    QFETCH(QList<qint64>, ports);
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    QByteArray valid = "{\"protected_ports\": [3000]}";
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (kind == "zero")
        QVERIFY(QFile::link("/dev/zero", path));
    // Pads the 27 bytes of valid JSON with spaces up to kMaxBytes, plus one when the bool is true
    // for "over". Trailing spaces are legal JSON, so size is the only thing that can make the
    // longer file load as empty.
    if (kind == "over" || kind == "at")
        QVERIFY(writeFile(path, valid + QByteArray(PortStateFile::kMaxBytes - valid.size() + (kind == "over"), ' ')));
    // Links as such are accepted: the type that counts is that of the file at the end of the link,
    // which is why this one loads and the link to /dev/zero does not.
    if (kind == "link") {
        QVERIFY(writeFile(dir.filePath("elsewhere.json"), valid));
        QVERIFY(QFile::link(dir.filePath("elsewhere.json"), path));
    }
    QCOMPARE(PortStateFile::load(path).protectedPorts, ports);
}

void TestPortRecords::storeWritesOnlyKnownKeySorted()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    QVERIFY(writeFile(path, "{\"zzz\": 1, \"protected_ports\": [3000, 5432], \"aaa\": [1]}"));
    PortState state = PortStateFile::load(path);
    QCOMPARE(state.protectedPorts, (QList<qint64> { 3000, 5432 }));
    // The largest qint64 must survive the write as well as the read, so the store may not format
    // it through a double.
    state.protectedPorts.append(INT64_MAX);
    PortStateFile::store(path, state);

    const QByteArray written = readFile(path);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(written, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc.object().keys(), QStringList { "protected_ports" });
    // Compact JSON would hold no line breaks at all.
    QVERIFY2(written.count('\n') > 2, "written in the indented form");
    QCOMPARE(PortStateFile::load(path).protectedPorts, (QList<qint64> { 3000, 5432, INT64_MAX }));

    // An empty list is stored as an empty array and reads back empty.
    PortStateFile::store(path, PortState {});
    QCOMPARE(QJsonDocument::fromJson(readFile(path)).object().value("protected_ports").toArray().size(), 0);
}

void TestPortRecords::storeCreatesMissingDirectories()
{
    QTemporaryDir dir;
    // None of the three directories above the file exists yet. The list is deliberately out of
    // order, so the load below also shows that store keeps the order it is given.
    const QString path = dir.filePath("a/b/tarnwick/state.json");
    PortStateFile::store(path, PortState { { 8080, 3000 } });
    QCOMPARE(PortStateFile::load(path).protectedPorts, (QList<qint64> { 8080, 3000 }));
}

void TestPortRecords::storeFailureIsReported()
{
    QTemporaryDir dir;
    // A regular file where a directory must be: neither mkpath nor the write can succeed.
    QVERIFY(writeFile(dir.filePath("blocker"), "x"));
    const QString path = dir.filePath("blocker/tarnwick/state.json");
    const TarnwickResult<void> blocked = PortStateFile::store(path, PortState { { 3000 } });
    QVERIFY(!blocked);
    QCOMPARE(blocked.error().kind(), TarnwickError::Kind::saveFailed);
    // The text is the system's own message for the errno, here that a path component is not a
    // directory.
    QCOMPARE(blocked.error().errorDescription(), qt_error_string(ENOTDIR));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(readFile(dir.filePath("blocker")), QByteArray("x"));

    // The same state stores without error where the directory is usable, so the failure above came
    // from the path.
    QVERIFY(PortStateFile::store(dir.filePath("state.json"), PortState { { 3000 } }));
}

// A state file that is a symbolic link (planted, or left by a dotfile manager) is replaced by a
// regular file; whatever it points at is neither written nor created.
void TestPortRecords::storeReplacesLinkNeverItsTarget_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::addRow("link to another file") << true;
    QTest::addRow("dangling link") << false;
}

void TestPortRecords::storeReplacesLinkNeverItsTarget()
{
    QFETCH(bool, targetExists);
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    const QString target = dir.filePath("precious");
    if (targetExists)
        QVERIFY(writeFile(target, "not yours\n"));
    // A symbolic link can be made without its target, which is how the dangling row gets its link.
    QVERIFY(QFile::link(target, path));

    const TarnwickResult<void> stored = PortStateFile::store(path, PortState { { 3000 } });
    // error() is read only after a failure, so a successful result is never asked for one.
    QVERIFY2(stored, stored ? "" : qPrintable(stored.error().errorDescription()));
    // isFile follows links and would pass for a link to an existing file, so the link itself has
    // to be ruled out first.
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(PortStateFile::load(path).protectedPorts, QList<qint64> { 3000 });
    // In the dangling row this must stay false: writing through the link would have created the
    // target.
    QCOMPARE(QFileInfo::exists(target), targetExists);
    if (targetExists)
        QCOMPARE(readFile(target), QByteArray("not yours\n"));
    // Only the state file is left: no temporary file beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System),
        QStringList({ "precious", "state.json" }).mid(targetExists ? 0 : 1));
}

// A writer process stores two lists in turn and is killed with SIGKILL at random moments;
// whatever the moment, the file on disk must read back as one of the two whole lists.
void TestPortRecords::storeReplacesAtomically()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    const QList<qint64> first = StateWriterLists::first();
    const QList<qint64> second = StateWriterLists::second();
    // Gives the first round a whole list to find even if the writer dies before finishing a store
    // of its own.
    PortStateFile::store(path, PortState { first });

    int sawFirst = 0, sawSecond = 0;
    for (int round = 0; round < 40; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(STATE_WRITER_PATH), { path });
        QVERIFY(writer.waitForStarted(5000));
        // Waits for output from the writer, so that the kill does not simply hit a process still
        // starting up.
        QVERIFY(writer.waitForReadyRead(5000));
        // Waits between 0 and 19999 microseconds, so the kills land at different points of the
        // writer's work.
        QThread::usleep(QRandomGenerator::global()->bounded(20000));
        writer.kill();
        // The writer must be gone before the load, or it could still replace the file between the
        // two reads below.
        QVERIFY(writer.waitForFinished(5000));

        const QList<qint64> found = PortStateFile::load(path).protectedPorts;
        if (found == first)
            ++sawFirst;
        else if (found == second)
            ++sawSecond;
        else
            QFAIL(qPrintable(QStringLiteral("round %1: the file held neither list (%2 ports): %3")
                                 .arg(round)
                                 .arg(found.size())
                                 .arg(QString::fromUtf8(readFile(path).left(200)))));
    }
    // The counts are only logged. Which list survives depends on timing, so no split between them
    // is required.
    qInfo("killed after the first list %d times, after the second %d times", sawFirst, sawSecond);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestPortRecords)
#include "tst_portrecords.moc"
