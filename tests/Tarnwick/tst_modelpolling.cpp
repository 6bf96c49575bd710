// How the model polls, against the real tools and real listeners in a network namespace of the
// test's own: a poll that finds the listening set as it was runs no scan; a new or vanished
// listener, an owner that execs into another name and a worker that inherits a socket each run
// one; with the popover shown every poll scans; one scan runs at a time, however slow.
#include "ModelTestSupport.h"
#include "PortScanner.h"
#include "TarnwickModel.h"
#include "TestNetwork.h"
#include "TestScript.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace std::chrono_literals;
using ModelTest::Listener;
using TestSupport::writeScript;

namespace {

constexpr auto kPoll = 30ms;
// Enough polls for a change to be seen and scanned for several times over.
constexpr int kQuietMs = 600;

int lineCount(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

} // namespace

class ModelPollingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void unchangedSetRunsNoScan();
    void listenerComingAndGoingRunsOneScanEach();
    void ownerChangeWithTheSameSocketsRunsOneScan_data();
    void ownerChangeWithTheSameSocketsRunsOneScan();
    void shownPopoverScansEveryPoll();
    void lockMakesTheNextPollScan();
    void slowScanIsNeverDoubled();

private:
    // A polling model on the real tools whose start-up scans have ended.
    std::unique_ptr<TarnwickModel> pollingModel(std::shared_ptr<PortScanner> scanner = nullptr);

    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_titles;
};

void ModelPollingTest::initTestCase()
{
    if (!TestSupport::enterPrivateNetwork())
        QSKIP("needs a network namespace of its own (root): listeners elsewhere on the machine would run scans");
}

void ModelPollingTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toLocal8Bit());
    m_titles.clear();
}

void ModelPollingTest::cleanup()
{
    qunsetenv("XDG_CONFIG_HOME");
    m_dir.reset();
}

std::unique_ptr<TarnwickModel> ModelPollingTest::pollingModel(std::shared_ptr<PortScanner> scanner)
{
    if (!scanner)
        scanner = std::make_shared<PortScanner>(m_dir->filePath(QStringLiteral("state")));
    auto model = std::make_unique<TarnwickModel>(std::nullopt, scanner);
    model->setOnUpdateTitle([this](const QString &title) { m_titles << title; });
    model->setPollInterval(kPoll);
    model->startPolling();
    // The construction's scan has no baseline, so the first poll asks for one more.
    QTest::qWait(int(kPoll.count()) * 3);
    if (!QTest::qWaitFor([&] { return !model->isScanning(); }, 10000))
        return nullptr;
    return model;
}

void ModelPollingTest::unchangedSetRunsNoScan()
{
    Listener dev, other;
    QVERIFY(dev.start(
        { QStringLiteral("--name"), QStringLiteral("node"), QStringLiteral("--v4"), QStringLiteral("--v6") }));
    QVERIFY(other.start());
    auto model = pollingModel();
    QVERIFY(model);
    QCOMPARE(model->title(), QStringLiteral(":1"));
    QSignalSpy scans(model.get(), &TarnwickModel::scanStarted);
    const qsizetype titles = m_titles.size();
    QTest::qWait(kQuietMs);
    QCOMPARE(scans.count(), 0);
    QCOMPARE(m_titles.size(), titles);
}

void ModelPollingTest::listenerComingAndGoingRunsOneScanEach()
{
    auto model = pollingModel();
    QVERIFY(model);
    QCOMPARE(model->title(), QStringLiteral(":0"));
    QSignalSpy scans(model.get(), &TarnwickModel::scanStarted);

    auto dev = std::make_unique<Listener>();
    QVERIFY(dev->start({ QStringLiteral("--name"), QStringLiteral("node") }));
    QTRY_COMPARE_WITH_TIMEOUT(m_titles.last(), QStringLiteral(":1"), 10000);
    QTest::qWait(kQuietMs);
    QCOMPARE(scans.count(), 1);

    dev.reset();
    QTRY_COMPARE_WITH_TIMEOUT(m_titles.last(), QStringLiteral(":0"), 10000);
    QTest::qWait(kQuietMs);
    QCOMPARE(scans.count(), 2);
}

// Neither changes the listening sockets, and both change the title.
void ModelPollingTest::ownerChangeWithTheSameSocketsRunsOneScan_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // A launcher binds, then execs the server: the name decides that it is a development server.
    // (The exec'd program is the listener again, through a link whose name is node.)
    QTest::addRow("exec into another name")
        << QStringList { QStringLiteral("--exec-on-usr1"), QStringLiteral("@node") } << SIGUSR1 << ":0"
        << ":1";
    // A pre-fork server starts a worker on the same socket: a new owner, still one row for the port.
    QTest::addRow("worker inherits the socket")
        << QStringList { QStringLiteral("--name"), QStringLiteral("node"), QStringLiteral("--fork-on-usr2") } << SIGUSR2
        << ":1"
        << ":1";
}

void ModelPollingTest::ownerChangeWithTheSameSocketsRunsOneScan()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, signal);
    QFETCH(QString, before);
    QFETCH(QString, after);

    for (QString &argument : arguments) {
        if (argument.startsWith(u'@')) {
            const QString link = m_dir->filePath(argument.sliced(1));
            QVERIFY(QFile::link(QStringLiteral(LISTENER_PATH), link));
            argument = link;
        }
    }
    Listener listener;
    QVERIFY(listener.start(arguments));
    auto model = pollingModel();
    QVERIFY(model);
    QCOMPARE(model->title(), before);
    QSignalSpy scans(model.get(), &TarnwickModel::scanStarted);

    ::kill(listener.pid(), signal);
    QTRY_COMPARE_WITH_TIMEOUT(model->title(), after, 10000);
    QCOMPARE(m_titles.last(), after);
    QTest::qWait(kQuietMs);
    QCOMPARE(scans.count(), 1);
}

void ModelPollingTest::shownPopoverScansEveryPoll()
{
    auto model = pollingModel();
    QVERIFY(model);
    QSignalSpy scans(model.get(), &TarnwickModel::scanStarted);
    model->setPopoverShown(true);
    QTRY_VERIFY_WITH_TIMEOUT(scans.count() >= 5, 10000);

    model->setPopoverShown(false);
    QVERIFY(QTest::qWaitFor([&] { return !model->isScanning(); }, 10000));
    QTest::qWait(int(kPoll.count()) * 2);
    scans.clear();
    QTest::qWait(kQuietMs);
    QCOMPARE(scans.count(), 0);
}

// The snapshot a lock returns was not taken against the watch, so the next poll scans afresh.
void ModelPollingTest::lockMakesTheNextPollScan()
{
    auto model = pollingModel();
    QVERIFY(model);
    QSignalSpy scans(model.get(), &TarnwickModel::scanStarted);
    model->toggleProtect(ModelTest::entry(5432, 4321, QStringLiteral("postgres"), QString(), true));
    QTRY_COMPARE_WITH_TIMEOUT(scans.count(), 1, 10000);
    QTest::qWait(kQuietMs);
    QCOMPARE(scans.count(), 1);
}

// A lsof that hangs (as it can on a dead network mount) holds the one scan; the refreshes and polls
// that come meanwhile add up to one more scan once it lets go, never to a second one beside it.
void ModelPollingTest::slowScanIsNeverDoubled()
{
    const QString runs = m_dir->filePath(QStringLiteral("runs"));
    const QString hold = m_dir->filePath(QStringLiteral("hold"));
    PortTools tools = PortTools::system();
    tools.lsof = writeScript(m_dir->path(), QStringLiteral("lsof"),
        "echo run >> '" + runs.toUtf8() + "'\nwhile [ -e '" + hold.toUtf8() + "' ]; do sleep 0.02; done");
    QVERIFY(!tools.lsof.isEmpty());
    auto scanner = std::make_shared<PortScanner>(m_dir->filePath(QStringLiteral("state")), tools);
    auto model = pollingModel(scanner);
    QVERIFY(model);
    const int settled = lineCount(runs);

    QFile holdFile(hold);
    QVERIFY(holdFile.open(QIODevice::WriteOnly));
    holdFile.close();
    QSignalSpy scans(model.get(), &TarnwickModel::scanStarted);
    model->setPopoverShown(true);
    for (int i = 0; i < 20; ++i) {
        model->refresh();
        QTest::qWait(15);
    }
    QCOMPARE(lineCount(runs), settled + 1);
    QCOMPARE(scans.count(), 1);
    QVERIFY(model->isScanning());

    model->setPopoverShown(false);
    QVERIFY(QFile::remove(hold));
    QVERIFY(QTest::qWaitFor([&] { return lineCount(runs) == settled + 2 && !model->isScanning(); }, 10000));
    QTest::qWait(kQuietMs);
    QCOMPARE(lineCount(runs), settled + 2);
    QCOMPARE(scans.count(), 2);
}

QTEST_MAIN(ModelPollingTest)
#include "tst_modelpolling.moc"
