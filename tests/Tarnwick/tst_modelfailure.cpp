// TarnwickModel when the listing fails: a stand-in lsof that crashes, hangs or works as a file in the
// test's folder says, run by the real scanner. A failure shows as a failure and never as an empty list,
// the count stays the last good one, polls keep trying, and results land in the order their scans began.
// In a network namespace of the test's own, so the listener watch sees only what the test does.
#include "ModelTestSupport.h"
#include "PortScanner.h"
#include "TarnwickModel.h"
#include "TestNetwork.h"
#include "TestScript.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Two development servers, then one more once the folder holds "more".
const QByteArray kListing = "printf 'p48210\\ncnode\\nn*:3000\\np48211\\ncnode\\nn*:3001\\n'\n"
                            "if [ -e \"$dir/more\" ]; then printf 'p48212\\ncnode\\nn*:3002\\n'; fi\n";

} // namespace

class ModelFailureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void failedScanIsShownNotEmpty_data();
    void failedScanIsShownNotEmpty();
    void failureKeepsTheLastGoodCount();
    void pollsRetryAFailedScan();
    void olderResultNeverReplacesNewer();
    void stopIsNotStoppedOnAFailedScan();
    void unreadableStateFileIsSetAsideAndSaid();

private:
    // A scanner on the stand-in lsof (and a ps that knows its pids); `mode` picks what lsof does: its
    // listing, or whatever the file "mode" in the folder says when it is there (crash, hang, exit).
    std::shared_ptr<PortScanner> scanner();
    void setMode(const QByteArray &mode);
    std::unique_ptr<TarnwickModel> makeModel(std::optional<PortSnapshot> preview = std::nullopt);
    bool refreshed(TarnwickModel &model);

    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_titles;
};

void ModelFailureTest::initTestCase()
{
    if (!TestSupport::enterPrivateNetwork())
        QSKIP("needs a network namespace of its own (root): listeners elsewhere on the machine would run scans");
}

void ModelFailureTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toLocal8Bit());
    m_titles.clear();
}

void ModelFailureTest::cleanup()
{
    qunsetenv("XDG_CONFIG_HOME");
    m_dir.reset();
}

std::shared_ptr<PortScanner> ModelFailureTest::scanner()
{
    const QByteArray dir = m_dir->path().toLocal8Bit();
    const QByteArray lsof = "dir='" + dir
        + "'\n"
          "touch \"$dir/ran\"\n"
          "case \"$(cat \"$dir/mode\" 2>/dev/null)\" in\n"
          "crash) kill -SEGV $$ ;;\n"
          "hang) exec sleep 30 ;;\n"
          // The first run is slow and lists what was there before "more" appeared.
          "slow-first) if mkdir \"$dir/first\" 2>/dev/null; then touch \"$dir/slow\"; sleep 1; "
          "rm -f \"$dir/more\"; fi ;;\n"
          "esac\n"
        + kListing;
    const QByteArray ps = "printf '48210 219136 node a.js\\n48211 219136 node b.js\\n48212 219136 node c.js\\n'";
    PortTools tools = PortTools::system(PortTools::Discovery::toolsFirst);
    tools.lsof = TestSupport::writeScript(m_dir->path(), QStringLiteral("lsof"), lsof);
    tools.ps = TestSupport::writeScript(m_dir->path(), QStringLiteral("ps"), ps);
    tools.otherUsers = false;
    ToolTimeLimits limits;
    limits.listing = 1500ms;
    return std::make_shared<PortScanner>(m_dir->filePath(QStringLiteral("state")), tools, limits);
}

void ModelFailureTest::setMode(const QByteArray &mode)
{
    QFile file(m_dir->filePath(QStringLiteral("mode")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(mode);
}

std::unique_ptr<TarnwickModel> ModelFailureTest::makeModel(std::optional<PortSnapshot> preview)
{
    auto model = std::make_unique<TarnwickModel>(std::move(preview), scanner());
    model->setOnUpdateTitle([this](const QString &title) { m_titles << title; });
    model->setDeferral([](std::chrono::milliseconds, std::function<void()>) {});
    return model;
}

bool ModelFailureTest::refreshed(TarnwickModel &model)
{
    QSignalSpy started(&model, &TarnwickModel::scanStarted);
    model.refresh();
    if (started.count() != 1)
        return false;
    QElapsedTimer waited;
    waited.start();
    while (model.isScanning() && waited.elapsed() < 10000)
        QTest::qWait(10);
    return !model.isScanning();
}

void ModelFailureTest::failedScanIsShownNotEmpty_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("reason");
    QTest::addRow("crash") << QByteArray("crash") << "signal 11";
    QTest::addRow("hang") << QByteArray("hang") << "did not finish within";
}

void ModelFailureTest::failedScanIsShownNotEmpty()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, reason);
    setMode(mode);
    const PortSnapshot preview { { ModelTest::entry(5173, 777, QStringLiteral("vite"), QString(), true) }, {} };
    auto model = makeModel(preview);
    QSignalSpy assigned(model.get(), &TarnwickModel::snapshotChanged);
    QSignalSpy errorChanged(model.get(), &TarnwickModel::scanErrorChanged);

    // One line in the model's log for the failed scan, when the log is on.
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.model.info=true"));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^scan \\d+ failed: .*") + reason));
    QVERIFY(refreshed(*model));
    QLoggingCategory::setFilterRules(QString());

    QVERIFY2(model->scanError().startsWith(QStringLiteral("Could not list ports: ")), qPrintable(model->scanError()));
    QVERIFY2(model->scanError().contains(reason), qPrintable(model->scanError()));
    QCOMPARE(errorChanged.count(), 1);
    // Not "nothing listens": the snapshot, the count and the rows are the last ones known.
    QCOMPARE(assigned.count(), 0);
    QCOMPARE(model->snapshot(), preview);
    QCOMPARE(model->devCount(), 1);
    QVERIFY(m_titles.isEmpty());

    // Once the tool works again the message goes and the listing shows.
    setMode("");
    QVERIFY(refreshed(*model));
    QCOMPARE(model->scanError(), QString());
    QCOMPARE(errorChanged.count(), 2);
    QCOMPARE(model->devCount(), 2);
    QCOMPARE(m_titles, QStringList { QStringLiteral(":2") });
}

void ModelFailureTest::failureKeepsTheLastGoodCount()
{
    auto model = makeModel();
    model->setFilterTab(1);
    QVERIFY(refreshed(*model));
    QCOMPARE(model->devCount(), 2);
    const PortSnapshot good = model->snapshot();

    setMode("crash");
    QVERIFY(refreshed(*model));
    QVERIFY(!model->scanError().isEmpty());
    QCOMPARE(model->snapshot(), good);
    QCOMPARE(model->title(), QStringLiteral(":2"));
    QCOMPARE(m_titles, QStringList { QStringLiteral(":2") });
    // A stop's or a lock's own scan that fails is no better: the lock holds, the list stays.
    model->toggleProtect(good.entries.first());
    QTRY_COMPARE(model->toastMessage(), QStringLiteral("Locked :3000"));
    QVERIFY(!model->scanError().isEmpty());
    QCOMPARE(model->snapshot(), good);
    QCOMPARE(model->title(), QStringLiteral(":2"));
}

void ModelFailureTest::pollsRetryAFailedScan()
{
    // With the popover closed a poll scans only when the watch says something changed; a failed scan must
    // not become the watch's baseline, or nothing would ever rescan while the sockets stay as they are.
    setMode("crash");
    auto model = makeModel();
    model->setPollInterval(20ms);
    QSignalSpy started(model.get(), &TarnwickModel::scanStarted);
    model->startPolling();
    QTRY_VERIFY_WITH_TIMEOUT(started.count() >= 4, 20000);
    QVERIFY(!model->scanError().isEmpty());
    QVERIFY(m_titles.isEmpty());

    // The next poll after the tool works again shows the listing, with no socket opened or closed.
    setMode("");
    QTRY_COMPARE_WITH_TIMEOUT(model->devCount(), 2, 20000);
    QCOMPARE(model->scanError(), QString());
    QCOMPARE(m_titles.last(), QStringLiteral(":2"));
}

void ModelFailureTest::olderResultNeverReplacesNewer()
{
    // A refresh whose listing is slow starts first; a lock's own scan starts after it and ends before it, and
    // lists a server the slow one cannot know of. The slow result is older and must not replace it.
    setMode("slow-first");
    QFile more(m_dir->filePath(QStringLiteral("more")));
    QVERIFY(more.open(QIODevice::WriteOnly));
    more.close();
    auto model = makeModel();
    model->setFilterTab(1);
    model->refresh();
    QTRY_VERIFY(QFile::exists(m_dir->filePath(QStringLiteral("slow"))));
    QVERIFY(model->isScanning());

    model->toggleProtect(ModelTest::entry(3000, 48210, QStringLiteral("node"), QString(), true));
    QTRY_COMPARE(model->toastMessage(), QStringLiteral("Locked :3000"));
    QCOMPARE(model->devCount(), 3);
    QVERIFY(model->isScanning());

    QTRY_VERIFY_WITH_TIMEOUT(!model->isScanning(), 10000);
    QCOMPARE(model->devCount(), 3);
    QVERIFY(ModelTest::findPid(model->snapshot(), 48212));
    QVERIFY(model->snapshot().protectedPorts.contains(3000));
    // The dropped result reported no title of its own.
    QCOMPARE(m_titles, QStringList {});
}

void ModelFailureTest::stopIsNotStoppedOnAFailedScan()
{
    // The real lsof, except that the listing crashes once "crash" is in the folder; the owner check (-p) keeps
    // working, so the stop goes ahead and its process goes. "Stopped" would then rest on a listing that failed.
    const QString crash = m_dir->filePath(QStringLiteral("crash"));
    const QByteArray lsof = "case \" $* \" in *' -p '*) ;; *) [ -e '" + crash.toLocal8Bit()
        + "' ] && kill -SEGV $$ ;; esac\nexec " + PortTools::system().lsof.toLocal8Bit() + " \"$@\"";
    PortTools tools = PortTools::system(PortTools::Discovery::toolsFirst);
    tools.lsof = TestSupport::writeScript(m_dir->path(), QStringLiteral("lsof-or-crash"), lsof);
    tools.otherUsers = false;
    TarnwickModel model(std::nullopt, std::make_shared<PortScanner>(m_dir->filePath(QStringLiteral("state")), tools));
    model.setDeferral([](std::chrono::milliseconds, std::function<void()>) {});
    ModelTest::Listener listener;
    QVERIFY(listener.start());
    QVERIFY(refreshed(model));
    const auto found = ModelTest::findPid(model.snapshot(), listener.pid());
    QVERIFY(found);

    QFile marker(crash);
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    model.stop(*found, false);
    QVERIFY(listener.waitGone());
    QTRY_VERIFY_WITH_TIMEOUT(model.hasToast(), 20000);
    QCOMPARE(model.toastMessage(), QStringLiteral("Stopping :%1 (%2)\u2026").arg(found->port).arg(found->process));
    QVERIFY(model.isStopping(*found));
    QVERIFY2(model.scanError().startsWith(QStringLiteral("Could not list ports: ")), qPrintable(model.scanError()));
}

void ModelFailureTest::unreadableStateFileIsSetAsideAndSaid()
{
    // A trailing comma: the file does not parse, so its locks are lost; that is said, not passed over.
    const QString stateDir = m_dir->filePath(QStringLiteral("state"));
    QVERIFY(QDir().mkpath(stateDir));
    QFile state(stateDir + QStringLiteral("/state.json"));
    QVERIFY(state.open(QIODevice::WriteOnly));
    state.write(R"({"protected_ports": [3000,]})");
    state.close();

    std::unique_ptr<TarnwickModel> model = makeModel();
    QVERIFY(refreshed(*model));
    const QString keptAs = stateDir + QStringLiteral("/state.json.invalid");
    QVERIFY(QFile::exists(keptAs));
    QCOMPARE(model->toastMessage(),
        QStringLiteral("The locked ports' file could not be read and was kept as %1; the locks it held are gone.")
            .arg(keptAs));
    QVERIFY(model->toastIsError());
}

QTEST_MAIN(ModelFailureTest)
#include "tst_modelfailure.moc"
