// TarnwickModel against the real scanner (lsof, ps, kill) on a temporary config directory and
// real listener processes: refresh, polling, stop and lock.
#include "ModelTestSupport.h"
#include "PortScanner.h"
#include "TarnwickModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;
using ModelTest::findPid;
using ModelTest::Listener;

class ModelScanTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void constructionScansAtOnce();
    void refreshFindsNewListener();
    void overlappingRefreshesBothAssign();
    void pollingRepeatsAndIsReplaced();
    void modelGoneBeforeScanEnds();
    void stopRefusedForLockedPort();
    void stopOfRealListener();
    void lockToastFollowsPassedEntry_data();
    void lockToastFollowsPassedEntry();

private:
    std::unique_ptr<TarnwickModel> makeModel();
    // Refreshes until the listener's port shows up and returns its entry.
    std::optional<PortEntry> waitForListed(TarnwickModel &model, const Listener &listener);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<PortScanner> m_scanner;
    QStringList m_titles;
};

void ModelScanTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toLocal8Bit());
    m_scanner = std::make_shared<PortScanner>(m_dir->filePath(QStringLiteral("state")));
    m_titles.clear();
}

void ModelScanTest::cleanup()
{
    m_scanner.reset();
    qunsetenv("XDG_CONFIG_HOME");
    m_dir.reset();
}

std::unique_ptr<TarnwickModel> ModelScanTest::makeModel()
{
    auto model = std::make_unique<TarnwickModel>(std::nullopt, m_scanner);
    model->setOnUpdateTitle([this](const QString &title) { m_titles << title; });
    model->setFilterTab(1);
    return model;
}

std::optional<PortEntry> ModelScanTest::waitForListed(TarnwickModel &model, const Listener &listener)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (auto found = findPid(model.snapshot(), listener.pid()))
            return found;
        QSignalSpy assigned(&model, &TarnwickModel::snapshotChanged);
        model.refresh();
        if (!assigned.wait(10000))
            return std::nullopt;
    }
    return std::nullopt;
}

void ModelScanTest::constructionScansAtOnce()
{
    Listener listener;
    QVERIFY(listener.start());
    auto model = makeModel();
    const auto found = findPid(model->snapshot(), listener.pid());
    QVERIFY(found);
    QCOMPARE(found->port, listener.port());
    QVERIFY(m_titles.isEmpty());
}

void ModelScanTest::refreshFindsNewListener()
{
    auto model = makeModel();
    Listener listener;
    QVERIFY(listener.start({ QStringLiteral("model-refresh-marker") }));
    QVERIFY(!findPid(model->snapshot(), listener.pid()));

    QSignalSpy assigned(model.get(), &TarnwickModel::snapshotChanged);
    model->refresh();
    QVERIFY(assigned.wait(10000));
    const auto found = findPid(model->snapshot(), listener.pid());
    QVERIFY(found);
    QCOMPARE(found->port, listener.port());
    QVERIFY(found->command.contains(QStringLiteral("model-refresh-marker")));
    QCOMPARE(m_titles, QStringList { model->title() });
    QVERIFY(model->portList()->entries().contains(*found));
}

void ModelScanTest::overlappingRefreshesBothAssign()
{
    auto model = makeModel();
    QSignalSpy assigned(model.get(), &TarnwickModel::snapshotChanged);
    model->refresh();
    model->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(assigned.count(), 2, 20000);
    QCOMPARE(m_titles.size(), 2);
    QCOMPARE(m_titles.last(), model->title());
}

void ModelScanTest::pollingRepeatsAndIsReplaced()
{
    auto model = makeModel();
    QCOMPARE(model->pollInterval(), 3000ms);
    model->setPollInterval(50ms);
    QSignalSpy assigned(model.get(), &TarnwickModel::snapshotChanged);

    // With the popover shown every poll scans.
    model->setPopoverShown(true);
    model->startPolling();
    // One refresh at once, then the ticks.
    QTRY_VERIFY_WITH_TIMEOUT(assigned.count() >= 3, 20000);
    QVERIFY(m_titles.size() >= 3);

    model->startPolling();
    const QList<QTimer *> timers = model->findChildren<QTimer *>();
    QCOMPARE(timers.size(), 1);
    QVERIFY(timers.first()->isActive());
    QCOMPARE(timers.first()->intervalAsDuration(), 50ms);
}

void ModelScanTest::modelGoneBeforeScanEnds()
{
    auto model = makeModel();
    QPointer<TarnwickModel> weak(model.get());
    model->refresh();
    model.reset(); // waits for the running scan, whose result then finds no model
    QVERIFY(!weak);
    QTest::qWait(50); // lets the queued assignment run; it must do nothing
    QVERIFY(m_titles.isEmpty());
}

void ModelScanTest::stopRefusedForLockedPort()
{
    Listener listener;
    QVERIFY(listener.start());
    auto model = makeModel();
    auto found = waitForListed(*model, listener);
    QVERIFY(found);
    model->toggleProtect(*found);
    QCOMPARE(model->toastMessage(), QStringLiteral("Locked :%1").arg(listener.port()));
    const auto locked = findPid(model->snapshot(), listener.pid());
    QVERIFY(locked && locked->isProtected);

    const PortSnapshot before = model->snapshot();
    QSignalSpy assigned(model.get(), &TarnwickModel::snapshotChanged);
    model->stop(*locked, true);

    QCOMPARE(
        model->toastMessage(), QStringLiteral("Port :%1 is locked. Unlock it first to stop.").arg(listener.port()));
    QVERIFY(model->toastIsError());
    QCOMPARE(assigned.count(), 0);
    QCOMPARE(model->snapshot(), before);
    QVERIFY(m_titles.isEmpty());
    QVERIFY(listener.isRunning());
}

void ModelScanTest::stopOfRealListener()
{
    Listener listener;
    QVERIFY(listener.start());
    auto model = makeModel();
    auto found = waitForListed(*model, listener);
    QVERIFY(found);
    m_titles.clear();

    QStringList events;
    model->setOnUpdateTitle([&](const QString &title) { events << QStringLiteral("title ") + title; });
    connect(model.get(), &TarnwickModel::toastMessageChanged, this,
        [&] { events << QStringLiteral("toast ") + model->toastMessage(); });

    model->stop(*found, false);
    QVERIFY(listener.waitGone());
    QCOMPARE(events,
        (QStringList { QStringLiteral("title ") + model->title(),
            QStringLiteral("toast Stopped :%1 (%2)").arg(listener.port()).arg(found->process) }));
    QVERIFY(!model->toastIsError());
    QVERIFY(!findPid(model->snapshot(), found->pid));
}

void ModelScanTest::lockToastFollowsPassedEntry_data()
{
    QTest::addColumn<bool>("storedLocked");
    QTest::addColumn<bool>("entryLocked");
    QTest::addColumn<QString>("toast");
    QTest::addRow("lock") << false << false << "Locked :5432";
    QTest::addRow("unlock") << true << true << "Unlocked :5432";
    // The wording goes by what the caller saw, even when the stored state has moved on.
    QTest::addRow("stale entry") << false << true << "Unlocked :5432";
}

void ModelScanTest::lockToastFollowsPassedEntry()
{
    QFETCH(bool, storedLocked);
    QFETCH(bool, entryLocked);
    QFETCH(QString, toast);
    auto model = makeModel();
    if (storedLocked)
        m_scanner->toggleProtected(5432);
    QSignalSpy assigned(model.get(), &TarnwickModel::snapshotChanged);

    model->toggleProtect(ModelTest::entry(5432, 4321, QStringLiteral("postgres"), QString(), true, entryLocked));
    QCOMPARE(model->toastMessage(), toast);
    QVERIFY(!model->toastIsError());
    QCOMPARE(assigned.count(), 1);
    QCOMPARE(model->snapshot().protectedPorts.contains(5432), !storedLocked);
    QVERIFY(m_titles.isEmpty());
}

QTEST_MAIN(ModelScanTest)
#include "tst_tarnwickmodelscan.moc"
