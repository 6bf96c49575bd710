// Where the kernel refuses the listener watch, every poll is a full scan, one at a time, and what the
// scans find still reaches the title. The refusal is real (TestNetlinkRefusal.h).
#include "ListenerWatch.h"
#include "ModelTestSupport.h"
#include "PortScanner.h"
#include "TarnwickModel.h"
#include "TestNetlinkRefusal.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using ModelTest::Listener;
using TestSupport::refuseNetlink;

class ModelPollFallbackTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyPollScansOneAtATime();
};

void ModelPollFallbackTest::initTestCase()
{
    QVERIFY(ListenerWatch::listeners());
    if (!refuseNetlink())
        QSKIP("seccomp filters are not available here");
    QVERIFY(!ListenerWatch::listeners());
}

void ModelPollFallbackTest::everyPollScansOneAtATime()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    TarnwickModel model(std::nullopt, std::make_shared<PortScanner>(dir.filePath(QStringLiteral("state"))));
    model.setFilterTab(1);
    model.setPollInterval(30ms);
    QSignalSpy scans(&model, &TarnwickModel::scanStarted);
    QSignalSpy assigned(&model, &TarnwickModel::snapshotChanged);
    int overlaps = 0;
    connect(&model, &TarnwickModel::scanStarted, this, [&] { overlaps += assigned.count() < scans.count() - 1; });
    model.startPolling();
    QTRY_VERIFY_WITH_TIMEOUT(scans.count() >= 6, 20000);
    QCOMPARE(overlaps, 0);

    // And what the scans find reaches the model: a new listener shows up with no refresh asked for.
    Listener listener;
    QVERIFY(listener.start());
    QTRY_VERIFY_WITH_TIMEOUT(ModelTest::findPid(model.snapshot(), listener.pid()), 20000);
    qunsetenv("XDG_CONFIG_HOME");
}

QTEST_MAIN(ModelPollFallbackTest)
#include "tst_modelpollfallback.moc"
