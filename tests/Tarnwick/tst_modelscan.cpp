// TarnwickModel against the real scanner (lsof, ps, kill) on a temporary config directory and
// real listener processes: refresh, polling, stop and lock.
#include "ModelTestSupport.h"
#include "PortScanner.h"
#include "TarnwickModel.h"
#include "TestScript.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace std::chrono_literals;
using ModelTest::findPid;
using ModelTest::Listener;

// Drives the model's actions and checks what comes back once the work on the worker thread has
// ended. A test starts an action, then lets the event loop run until snapshotChanged fires or the
// toast has the expected text. The fixture makes a fresh directory and scanner for every test, and
// makeModel hands the current scanner to a new model and records its titles in m_titles. A test
// that needs another scanner must therefore replace m_scanner before it calls makeModel. Tests
// that stop or lock a live process first use waitForListed to get its entry.
class ModelScanTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void constructionRunsNoTool();
    void refreshFindsNewListener();
    void overlappingRefreshesBothAssign();
    void pollingRepeatsAndIsReplaced();
    void modelGoneBeforeScanEnds();
    void stopRefusedForLockedPort();
    void stopOfRealListener();
    void politeStopOfAStubbornListener_data();
    void politeStopOfAStubbornListener();
    void lockToastFollowsPassedEntry_data();
    void lockToastFollowsPassedEntry();
    void lockThatCannotBeSavedStillHolds();

private:
    std::unique_ptr<TarnwickModel> makeModel();
    // Refreshes until the listener's port shows up and returns its entry.
    std::optional<PortEntry> waitForListed(TarnwickModel &model, const Listener &listener);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared with the model, so a test can change or query the scanner directly, behind the
    // model's back.
    std::shared_ptr<PortScanner> m_scanner;
    // Titles in the order the model reported them, repeats included; its length tells how often
    // the title callback ran.
    QStringList m_titles;
};

void ModelScanTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toLocal8Bit());
    // The state directory is new for each test, so no port starts out locked.
    m_scanner = std::make_shared<PortScanner>(m_dir->filePath(QStringLiteral("state")));
    // One test object runs all the test functions, so titles from the previous one would otherwise
    // remain.
    m_titles.clear();
}

void ModelScanTest::cleanup()
{
    // The models are locals of the test functions and are gone by now, so nothing is scanning when
    // the directory is removed.
    m_scanner.reset();
    qunsetenv("XDG_CONFIG_HOME");
    m_dir.reset();
}

std::unique_ptr<TarnwickModel> ModelScanTest::makeModel()
{
    // Without a preview the snapshot stays empty until the first refresh has been assigned.
    auto model = std::make_unique<TarnwickModel>(std::nullopt, m_scanner);
    model->setOnUpdateTitle([this](const QString &title) { m_titles << title; });
    // Tab 1 also lists entries that are not development servers, such as a plain Listener, so they
    // can be found in portList.
    model->setFilterTab(1);
    return model;
}

// Looks at the current snapshot before it scans, so a listener already listed costs no refresh.
// Gives nullopt when a scan brings no assignment within ten seconds or the attempts run out, and
// callers must check for that before using the entry.
std::optional<PortEntry> ModelScanTest::waitForListed(TarnwickModel &model, const Listener &listener)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (auto found = findPid(model.snapshot(), listener.pid()))
            return found;
        // Created before the refresh, so that the assignment cannot slip past it.
        QSignalSpy assigned(&model, &TarnwickModel::snapshotChanged);
        model.refresh();
        if (!assigned.wait(10000))
            return std::nullopt;
    }
    return std::nullopt;
}

void ModelScanTest::constructionRunsNoTool()
{
    // A tool that hangs would hold up the start for as long as it hangs, so nothing runs before the first
    // refresh, which goes to a worker thread.
    const QString ran = m_dir->filePath(QStringLiteral("ran"));
    // The marker file shows that the tool has started, and the sleep keeps the scan unfinished
    // long enough to look at the model in between.
    const QString lsof
        = TestSupport::writeScript(m_dir->path(), QStringLiteral("lsof"), "touch '" + ran.toLocal8Bit() + "'\nsleep 2");
    PortTools tools = PortTools::system(PortTools::Discovery::toolsFirst);
    tools.lsof = lsof;
    // Replaces the scanner from init, and has to happen before makeModel passes it on.
    m_scanner = std::make_shared<PortScanner>(m_dir->filePath(QStringLiteral("state")), tools);
    auto model = makeModel();
    QVERIFY(model->snapshot().entries.isEmpty());
    QVERIFY(!QFile::exists(ran));

    QSignalSpy assigned(model.get(), &TarnwickModel::snapshotChanged);
    model->refresh();
    QTRY_VERIFY(QFile::exists(ran));
    // The tool is running but has not ended, so refresh must have returned without a result.
    QCOMPARE(assigned.count(), 0);
    QVERIFY(assigned.wait(10000));
    // The script prints nothing, which gives no listeners and the title :0. A single title also
    // shows that building the model reported none.
    QCOMPARE(m_titles, QStringList { QStringLiteral(":0") });
}

void ModelScanTest::refreshFindsNewListener()
{
    auto model = makeModel();
    Listener listener;
    // The marker is an extra argument of the process, so finding it in the entry's command proves
    // that the command line is read with its arguments.
    QVERIFY(listener.start({ QStringLiteral("model-refresh-marker") }));
    QVERIFY(!findPid(model->snapshot(), listener.pid()));

    QSignalSpy assigned(model.get(), &TarnwickModel::snapshotChanged);
    model->refresh();
    QVERIFY(assigned.wait(10000));
    const auto found = findPid(model->snapshot(), listener.pid());
    QVERIFY(found);
    QCOMPARE(found->port, listener.port());
    QVERIFY(found->command.contains(QStringLiteral("model-refresh-marker")));
    // One refresh reports one title, and it is the title the model itself returns.
    QCOMPARE(m_titles, QStringList { model->title() });
    QVERIFY(model->portList()->entries().contains(*found));
}

void ModelScanTest::overlappingRefreshesBothAssign()
{
    auto model = makeModel();
    QSignalSpy assigned(model.get(), &TarnwickModel::snapshotChanged);
    model->refresh();
    // Asked for while the first scan is still under way, this must lead to a scan of its own
    // afterwards and not be dropped.
    model->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(assigned.count(), 2, 20000);
    // The callback runs once for each assignment, even if both scans give the same title.
    QCOMPARE(m_titles.size(), 2);
    QCOMPARE(m_titles.last(), model->title());
}

void ModelScanTest::pollingRepeatsAndIsReplaced()
{
    auto model = makeModel();
    QCOMPARE(model->pollInterval(), 3000ms);
    // Set before polling starts, so the timer runs at the short interval from its first tick.
    model->setPollInterval(50ms);
    QSignalSpy assigned(model.get(), &TarnwickModel::snapshotChanged);

    // One refresh at once, then the ticks, each of which asks the listener watch.
    model->startPolling();
    QTRY_VERIFY_WITH_TIMEOUT(assigned.count() >= 1, 20000);
    QVERIFY(!m_titles.isEmpty());
    QTimer *ticking = model->findChild<QTimer *>();
    QVERIFY(ticking);
    // Ticks are counted rather than scans, because a tick that finds the listening sockets
    // unchanged starts no scan.
    QSignalSpy ticks(ticking, &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 20000);

    // Starting again must leave one active timer, or each further start would add to the polling.
    // The earlier ticking pointer must not be used after this call, as its timer may have been
    // replaced.
    model->startPolling();
    const QList<QTimer *> timers = model->findChildren<QTimer *>();
    QCOMPARE(timers.size(), 1);
    QVERIFY(timers.first()->isActive());
    QCOMPARE(timers.first()->intervalAsDuration(), 50ms);
}

void ModelScanTest::modelGoneBeforeScanEnds()
{
    auto model = makeModel();
    // Turns null when the model is destroyed, which proves that the running scan does not keep the
    // model alive.
    QPointer<TarnwickModel> weak(model.get());
    model->refresh();
    model.reset(); // waits for the running scan, whose result then finds no model
    QVERIFY(!weak);
    QTest::qWait(50); // lets the queued assignment run; it must do nothing
    // A late assignment would have reported a title through the callback that makeModel installed.
    QVERIFY(m_titles.isEmpty());
}

void ModelScanTest::stopRefusedForLockedPort()
{
    Listener listener;
    QVERIFY(listener.start());
    auto model = makeModel();
    auto found = waitForListed(*model, listener);
    QVERIFY(found);
    // Drops the titles from the scans of waitForListed, so the check at the end covers only the
    // lock and the refused stop.
    m_titles.clear();
    model->toggleProtect(*found);
    QTRY_COMPARE(model->toastMessage(), QStringLiteral("Locked :%1").arg(listener.port()));
    // Read again from the snapshot, since the entry found earlier is a copy that still says
    // unlocked.
    const auto locked = findPid(model->snapshot(), listener.pid());
    QVERIFY(locked && locked->isProtected);

    const PortSnapshot before = model->snapshot();
    QSignalSpy assigned(model.get(), &TarnwickModel::snapshotChanged);
    // Uses force, to show that a lock holds against that as well.
    model->stop(*locked, true);
    // The row is marked busy as soon as the call returns, before the scanner has refused; the
    // refusal then clears the mark.
    QCOMPARE(model->stoppingIds(), QStringList { locked->id() });

    QTRY_COMPARE(
        model->toastMessage(), QStringLiteral("Port :%1 is locked. Unlock it first to stop.").arg(listener.port()));
    QVERIFY(model->stoppingIds().isEmpty());
    QVERIFY(model->toastIsError());
    // A refusal brings no new snapshot, so the views have nothing to update.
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

    // Titles and toasts go into one list so that their order can be checked: the rescan's title
    // has to come before the toast that announces the stop.
    QStringList events;
    // Takes the place of the callback from makeModel, so m_titles receives nothing from here on.
    model->setOnUpdateTitle([&](const QString &title) { events << QStringLiteral("title ") + title; });
    connect(model.get(), &TarnwickModel::toastMessageChanged, this,
        [&] { events << QStringLiteral("toast ") + model->toastMessage(); });

    QSignalSpy stopping(model.get(), &TarnwickModel::stoppingChanged);
    model->stop(*found, false);
    // The signal and the rescans run on a worker thread: the call returns with the stop under way.
    QCOMPARE(model->stoppingIds(), QStringList { found->id() });
    QVERIFY(model->isStopping(*found));
    // The results need the event loop, which has not run since the call, so neither a title nor a
    // toast can have arrived.
    QVERIFY(events.isEmpty());
    model->stop(*found, false); // the row's button is busy meanwhile; a second request changes nothing
    // Being marked busy fired the signal once, and the ignored second request adds nothing.
    QCOMPARE(stopping.count(), 1);

    QVERIFY(listener.waitGone());
    QTRY_COMPARE(events.size(), 2);
    QVERIFY(model->stoppingIds().isEmpty());
    QCOMPARE(events,
        (QStringList { QStringLiteral("title ") + model->title(),
            QStringLiteral("toast Stopped :%1 (%2)").arg(listener.port()).arg(found->process) }));
    QVERIFY(!model->toastIsError());
    QVERIFY(!findPid(model->snapshot(), found->pid));
}

// In the outcome texts %1 is the port and %2 the process name. The numbers decide which value goes
// where, so a text may begin with %2 although the port is filled in first.
void ModelScanTest::politeStopOfAStubbornListener_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("outcome");
    QTest::addRow("keeps running") << "nothing"
                                   << "%2 on :%1 is still running. Use Force Kill to end it.";
    QTest::addRow("ends while watched") << "exit"
                                        << "Stopped :%1 (%2)";
    QTest::addRow("force kill while watched") << "force"
                                              << "Stopped :%1 (%2)";
}

void ModelScanTest::politeStopOfAStubbornListener()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, outcome);
    Listener listener;
    QVERIFY(listener.start({ QStringLiteral("--ignore-term") }));
    auto model = makeModel();
    ModelTest::ManualClock clock;
    // The model's delayed steps now wait for this clock, so the watch moves on only when the test
    // advances it. Must be set before the stop that starts the watch.
    model->setDeferral(clock.deferral());
    auto found = waitForListed(*model, listener);
    QVERIFY(found);

    // The terminate signal is ignored, so the stop's own rescans still list the process: no success yet.
    model->stop(*found, false);
    const QString stopping = QStringLiteral("Stopping :%1 (%2)\u2026").arg(found->port).arg(found->process);
    QTRY_COMPARE_WITH_TIMEOUT(model->toastMessage(), stopping, 10000);
    QVERIFY(!model->toastIsError());
    QVERIFY(model->isStopping(*found));
    QVERIFY(listener.isRunning());

    // In the exit case the process dies without the model's doing, so only a rescan of the watch
    // can notice. In the force case the model accepts a second stop for a busy row, unlike the
    // repeated polite one in stopOfRealListener.
    if (meanwhile == u"exit")
        listener.stop(SIGKILL);
    else if (meanwhile == u"force")
        model->stop(*found, true);

    // The watch rescans every step until the process goes or its time is up; meanwhile the row stays busy (the
    // toast itself hides after its usual lifetime).
    const QString expected = outcome.arg(found->port).arg(found->process);
    // The number of steps that fit into the time limit. A process that keeps running uses them
    // all, one that has exited ends the loop as soon as a rescan misses it, and a forced stop
    // finishes without the clock.
    const int steps = int(TarnwickModel::kStopWatchLimit / TarnwickModel::kStopWatchStep);
    for (int step = 0; meanwhile != u"force" && step < steps && model->isStopping(*found); ++step) {
        // Checked before every step, the last included, so the failure may not be reported until
        // the time is up.
        QVERIFY(!model->toastIsError());
        // A new spy for each step, created before the clock moves, so the wait sees this step's
        // rescan and not an earlier one.
        QSignalSpy assigned(model.get(), &TarnwickModel::snapshotChanged);
        clock.advance(TarnwickModel::kStopWatchStep);
        QVERIFY(assigned.wait(10000));
    }
    QTRY_COMPARE_WITH_TIMEOUT(model->toastMessage(), expected, 10000);
    QCOMPARE(model->toastIsError(), meanwhile == u"nothing");
    QVERIFY(!model->isStopping(*found));
    // The process is still listed only when nothing ended it, which is also the one case that ends
    // in an error toast.
    QCOMPARE(bool(findPid(model->snapshot(), found->pid)), meanwhile == u"nothing");
    QCOMPARE(m_titles.last(), model->title());
    // The watch is over: no more rescans.
    QSignalSpy later(model.get(), &TarnwickModel::snapshotChanged);
    // Advancing by the whole limit would set off any step still pending, and the real wait after
    // it gives such a rescan time to report.
    clock.advance(TarnwickModel::kStopWatchLimit);
    QTest::qWait(200);
    QCOMPARE(later.count(), 0);
}

void ModelScanTest::lockToastFollowsPassedEntry_data()
{
    // storedLocked is what the scanner holds, entryLocked what the entry passed by the caller
    // claims; the two differ in the stale case.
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
    QTRY_COMPARE(model->toastMessage(), toast);
    QVERIFY(!model->toastIsError());
    QCOMPARE(assigned.count(), 1);
    // The stored state is what gets toggled, whatever the entry says. In the stale case it goes
    // from unlocked to locked, so 5432 is in the list even though the toast reads Unlocked.
    QCOMPARE(model->snapshot().protectedPorts.contains(5432), !storedLocked);
    // The lock assigns a new snapshot but reports no title.
    QVERIFY(m_titles.isEmpty());
}

void ModelScanTest::lockThatCannotBeSavedStillHolds()
{
    // A regular file where the state directory belongs: the state cannot be written, whoever runs the test.
    const QString blocker = m_dir->filePath(QStringLiteral("blocked"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The path leads through a regular file, so this directory cannot be created.
    m_scanner = std::make_shared<PortScanner>(blocker + QStringLiteral("/tarnwick"));
    auto model = makeModel();

    model->toggleProtect(ModelTest::entry(5432, 4321, QStringLiteral("postgres"), QString(), true, false));
    QTRY_VERIFY(model->hasToast());
    QVERIFY2(model->toastMessage().startsWith(QStringLiteral("Could not save locked ports: ")),
        qPrintable(model->toastMessage()));
    // Some text must follow the prefix, so the user is told a reason and not just that saving
    // failed.
    QVERIFY(model->toastMessage().size() > QStringLiteral("Could not save locked ports: ").size());
    QVERIFY(model->toastIsError());
    // Locked for this run all the same.
    QCOMPARE(model->snapshot().protectedPorts, QList<qint64> { 5432 });
    // Asks the scanner as well as the model: the lock is held in its memory, so later scans keep
    // it although nothing was written.
    QCOMPARE(m_scanner->snapshot().protectedPorts, QList<qint64> { 5432 });
}

QTEST_MAIN(ModelScanTest)
#include "tst_modelscan.moc"
