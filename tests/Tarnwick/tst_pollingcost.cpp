// What polling costs the rest of the program: a scan that finds what the last one found sends the
// views nothing to redo. (That a scan which hangs is never doubled is app_modelpolling's.)
#include "PortScanner.h"
#include "TarnwickModel.h"
#include "TarnwickPortListModel.h"
#include "TestListener.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace std::chrono_literals;
using TestSupport::Listener;

class PollingCostTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void unchangedScanLeavesRowsAlone();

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

QTEST_MAIN(PollingCostTest)
#include "tst_pollingcost.moc"
