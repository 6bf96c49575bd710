// What polling costs the rest of the program: a scan that finds what the last one found sends the
// views nothing to redo, and scans that hang never pile up behind each other.
#include "PortScanner.h"
#include "TarnwickModel.h"
#include "TarnwickPortListModel.h"
#include "TestListener.h"
#include "TestScript.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace std::chrono_literals;
using TestSupport::Listener;
using TestSupport::writeScript;

namespace {

int lineCount(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

} // namespace

class PollingCostTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void unchangedScanLeavesRowsAlone();
    void refreshWhileEveryScanHangsIsDropped();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void PollingCostTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toLocal8Bit());
}

void PollingCostTest::cleanup()
{
    qunsetenv("XDG_CONFIG_HOME");
    m_dir.reset();
}

// Real listeners and the real tools. The query keeps only this test's listeners in the rows, so
// other servers that come and go on the machine cannot change them.
void PollingCostTest::unchangedScanLeavesRowsAlone()
{
    const QString marker = QStringLiteral("polling-cost-") + QUuid::createUuid().toString(QUuid::Id128);
    Listener plain, dualStack, second;
    QVERIFY(plain.start({ marker }));
    QVERIFY(dualStack.start({ QStringLiteral("--v4"), QStringLiteral("--v6"), marker }));
    QVERIFY(second.start({ marker }));

    auto scanner = std::make_shared<PortScanner>(m_dir->filePath(QStringLiteral("state")));
    TarnwickModel model(std::nullopt, scanner);
    model.setFilterTab(1);
    model.setQuery(marker);
    TarnwickPortListModel *rows = model.portList();
    QSignalSpy firstScan(&model, &TarnwickModel::snapshotChanged);
    model.refresh();
    QVERIFY(firstScan.wait(10000));
    QCOMPARE(rows->count(), 3);

    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(rows, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    QSignalSpy layout(rows, &QAbstractItemModel::layoutChanged);
    QSignalSpy counted(rows, &TarnwickPortListModel::countChanged);
    QSignalSpy assigned(&model, &TarnwickModel::snapshotChanged);
    for (int i = 1; i <= 3; ++i) {
        model.refresh();
        QTRY_COMPARE_WITH_TIMEOUT(assigned.count(), i, 10000);
    }
    QCOMPARE(rows->count(), 3);
    for (const QSignalSpy *spy : { &inserted, &removed, &moved, &changed, &reset, &layout, &counted })
        QCOMPARE(spy->count(), 0);
}

// A lsof that hangs (as it can on a dead network mount) holds every scan thread; the polls that
// come meanwhile must not wait in a queue, or they all run back to back once it lets go.
void PollingCostTest::refreshWhileEveryScanHangsIsDropped()
{
    const QString runs = m_dir->filePath(QStringLiteral("runs"));
    const QString hold = m_dir->filePath(QStringLiteral("hold"));
    PortTools tools;
    tools.lsof = writeScript(m_dir->path(), QStringLiteral("lsof"),
        "echo run >> '" + runs.toUtf8() + "'\nwhile [ -e '" + hold.toUtf8()
            + "' ]; do sleep 0.02; done\nprintf 'p4242\\ncnode\\nn*:3000\\n'");
    tools.ps = writeScript(m_dir->path(), QStringLiteral("ps"), "echo '4242 1024 node server.js'");
    tools.kill = writeScript(m_dir->path(), QStringLiteral("kill"), "exit 1");
    QVERIFY(!tools.lsof.isEmpty() && !tools.ps.isEmpty());

    auto model = std::make_unique<TarnwickModel>(
        std::nullopt, std::make_shared<PortScanner>(m_dir->filePath(QStringLiteral("state")), tools));
    QCOMPARE(lineCount(runs), 0); // construction runs no tool

    QFile holdFile(hold);
    QVERIFY(holdFile.open(QIODevice::WriteOnly));
    holdFile.close();
    model->setPollInterval(10ms);
    model->startPolling();
    QTRY_COMPARE_WITH_TIMEOUT(lineCount(runs), TarnwickModel::kMaxParallelScans, 10000);
    // Many more polls come due while every scan hangs.
    QTest::qWait(300);
    QCOMPARE(lineCount(runs), TarnwickModel::kMaxParallelScans);

    // Let go and end the model at once: its destructor waits for the running scans and for any
    // queued one, and no poll can come in between.
    QVERIFY(QFile::remove(hold));
    model.reset();
    QCOMPARE(lineCount(runs), TarnwickModel::kMaxParallelScans);
}

QTEST_MAIN(PollingCostTest)
#include "tst_pollingcost.moc"
