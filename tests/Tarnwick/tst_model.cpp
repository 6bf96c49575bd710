// TarnwickModel on fixed snapshots: filtering, notifications, title, toasts, the launch-at-login
// switch, the clipboard and the browser hand-off. No scan runs here.
#include "ModelTestSupport.h"
#include "PortScanner.h"
#include "TarnwickFormat.h"
#include "TarnwickIdentity.h"
#include "TarnwickModel.h"
#include "VantreLoginItem.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace std::chrono_literals;
using ModelTest::entry;
using ModelTest::UrlCatcher;

namespace {

// Takes the entry by value, so the caller's entry stays as it is and the changed copy can sit
// directly inside an initialiser list.
PortEntry withAddresses(PortEntry e, const QStringList &addresses)
{
    e.addresses = addresses;
    return e;
}

// Both the order and the overlaps matter: filtering_data lists its expected ports in this order,
// "300" also occurs inside 3000 and 13000 and in the command on 8080, and the three dev entries
// give the title ":3". The pids 201 to 206 occur in no port or command, so a query for one can
// match only as a pid. Recheck filtering_data and title_data after changing an entry.
PortSnapshot mixedSnapshot()
{
    return { {
                 entry(3000, 201, QStringLiteral("node"), QStringLiteral("next dev -p 3000"), true),
                 withAddresses(entry(13000, 202, QStringLiteral("python3"),
                                   QStringLiteral("python3 -m http.server 13000"), false),
                     { QStringLiteral("*") }),
                 entry(300, 203, QStringLiteral("nginx"), QStringLiteral("nginx: master process"), false),
                 withAddresses(entry(5432, 204, QStringLiteral("postgres"),
                                   QStringLiteral("/usr/lib/postgresql/15/bin/postgres"), true),
                     { QStringLiteral("127.0.0.1"), QStringLiteral("::1") }),
                 entry(8080, 205, QStringLiteral("Vite"), QStringLiteral("vite --port 3000 --strictPort"), true),
                 entry(631, 206, QStringLiteral("cupsd"), QStringLiteral("/usr/sbin/cupsd -l"), false),
             },
        {} };
}

// Clears only the dev flag on its own copy. Ports, commands and addresses stay, so the tabs that
// list everything must give the same result as with the plain fixture.
PortSnapshot withoutDevServers(PortSnapshot snapshot)
{
    for (PortEntry &e : snapshot.entries)
        e.isDev = false;
    return snapshot;
}

// Reduces entries to their ports in list order, so one comparison checks both which rows are
// present and how they are ordered.
QList<qint64> ports(const QList<PortEntry> &entries)
{
    QList<qint64> out;
    for (const PortEntry &e : entries)
        out << e.port;
    return out;
}

} // namespace

// Each test builds its own model through makeModel, after init has given it an empty configuration
// directory. Toast tests swap the model's deferral for a manual clock and step through the
// lifetimes; the others check what reaches the clipboard, the URL handler or the login item. A
// slot ending in _data supplies the rows for the slot of the same name.
class TarnwickModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first init, so the identity is in place for every model built here.
    void initTestCase() { TarnwickIdentity::apply(); }
    void init();
    void cleanup();

    void filtering_data();
    void filtering();
    void queryFindsEveryOwnerOfAPort();
    void everyAssignmentNotifies_data();
    void everyAssignmentNotifies();
    void title_data();
    void title();

    void newToastLivesItsOwnLifetime();
    void repeatedToastHidesAfterFirst();
    void errorFlagSurvivesHide();
    void toastHideAfterModelIsGone();
    void toastHidesOnRealTimer();

    void launchAtLoginReadAtConstruction();
    void launchAtLoginSwitch();
    void launchAtLoginRefused();

    void copyURLReplacesClipboard();
    void openInBrowser();
    void processDetailActions();
    void commandDetail_data();
    void commandDetail();
    void processDetailActionsNeedTheirValue();
    void errorToastStaysLongerAndWhileHovered();
    void urlUsesTheBoundAddress_data();
    void urlUsesTheBoundAddress();
    void nothingToOpenWithIsSaid();
    void copiedCommandRunsTheSameArguments();
    void copiedCommandIgnoresAReusedPid();

private:
    // Kept out of the private slots, because QtTest would otherwise treat it as a test. The caller
    // owns the result and can destroy the model halfway through a test, as
    // toastHideAfterModelIsGone does.
    std::unique_ptr<TarnwickModel> makeModel(const PortSnapshot &preview = mixedSnapshot());

    // Replaced before each data row. Models are locals of the test functions, so they are gone
    // before cleanup deletes the directory under them.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QtTest calls this before every test function and, for a data-driven one, before every row, so no
// row sees a login item left by another.
void TarnwickModelTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The model reads the login item at construction; keep it away from the real home.
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toLocal8Bit());
}

// Drops the variable before the directory, so it never names a path that has been removed. QtTest
// runs this after a failed row too.
void TarnwickModelTest::cleanup()
{
    qunsetenv("XDG_CONFIG_HOME");
    m_dir.reset();
}

// The preview snapshot stands in for scan results, while the scanner is a real one with its state
// under the temporary directory. That is how the stop tests get genuine refusals. Any login item a
// test wants the model to see must be set before this call.
std::unique_ptr<TarnwickModel> TarnwickModelTest::makeModel(const PortSnapshot &preview)
{
    auto scanner = std::make_shared<PortScanner>(m_dir->filePath(QStringLiteral("state")));
    return std::make_unique<TarnwickModel>(preview, scanner);
}

// devFree selects the fixture with its dev flags cleared. Tab and query are applied together, and
// the expected ports are in snapshot order.
void TarnwickModelTest::filtering_data()
{
    QTest::addColumn<bool>("devFree");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<qint64>>("expected");

    const QList<qint64> all { 3000, 13000, 300, 5432, 8080, 631 };
    QTest::addRow("dev tab") << false << 0 << "" << QList<qint64> { 3000, 5432, 8080 };
    QTest::addRow("all tab") << false << 1 << "" << all;
    // Only tab 0 narrows the list to dev servers; this row and the next pin that other values fall
    // back to everything instead of an empty list.
    QTest::addRow("tab 2 lists all") << false << 2 << "" << all;
    QTest::addRow("tab -1 lists all") << false << -1 << "" << all;
    QTest::addRow("dev tab, no dev servers") << true << 0 << "" << QList<qint64> {};
    QTest::addRow("all tab, no dev servers") << true << 1 << "" << all;
    QTest::addRow("only spaces") << false << 1 << "   " << all;
    QTest::addRow("spaces and tabs") << false << 1 << " \t " << all;
    // Surrounding spaces are dropped and case is ignored, which leaves "node" to match the process
    // on 3000.
    QTest::addRow(" NODE ") << false << 1 << " NODE " << QList<qint64> { 3000 };
    QTest::addRow("capitals in the process") << false << 1 << "vite" << QList<qint64> { 8080 };
    // 3000, 13000 and 300 match by the digits of their port, and 8080 through "--port 3000" in its
    // command. 5432 and 631 have "300" nowhere.
    QTest::addRow("300: ports and command") << false << 1 << "300" << QList<qint64> { 3000, 13000, 300, 8080 };
    QTest::addRow("3000 skips port 300") << false << 1 << "3000" << QList<qint64> { 3000, 13000, 8080 };
    QTest::addRow("300 on the dev tab") << false << 0 << "300" << QList<qint64> { 3000, 8080 };
    // The process name "postgres" is shorter than the query, so only the path in the command,
    // /usr/lib/postgresql/15/bin/postgres, can match.
    QTest::addRow("command only") << false << 1 << "POSTGRESQL" << QList<qint64> { 5432 };
    // The query does match the python3 entry on 13000, but that entry is not a dev server, so the
    // tab removes it.
    QTest::addRow("not a dev server") << false << 0 << "python" << QList<qint64> {};
    QTest::addRow("no match") << false << 1 << "zzz" << QList<qint64> {};
    // Trimming covers spaces and tabs only. The line break stays in the query, and no entry
    // contains one.
    QTest::addRow("line break is not stripped") << false << 1 << "\n300" << QList<qint64> {};
    QTest::addRow("an address") << false << 1 << "127.0.0" << QList<qint64> { 5432 };
    // Starts with a colon, but what follows is not a number, so it is searched as text and finds
    // the second address of 5432.
    QTest::addRow("an IPv6 address") << false << 1 << "::1" << QList<qint64> { 5432 };
    QTest::addRow("the wildcard") << false << 1 << "*" << QList<qint64> { 13000 };
    // ":N" as people write a port: that port alone, not 13000, not a command that mentions it.
    QTest::addRow(":3000 is the port") << false << 1 << ":3000" << QList<qint64> { 3000 };
    // The spaces go before the ":N" form is recognised. Plain "300" would list four entries; with
    // the colon only port 300 is left.
    QTest::addRow(":300 is the port") << false << 1 << " :300 " << QList<qint64> { 300 };
    QTest::addRow(":5432 on the dev tab") << false << 0 << ":5432" << QList<qint64> { 5432 };
    QTest::addRow(":631 is no dev server") << false << 0 << ":631" << QList<qint64> {};
    QTest::addRow(":N with nothing on N") << false << 1 << ":4000" << QList<qint64> {};
    // Matches the colon in "nginx: master process" on 300 and those in the address "::1" on 5432.
    QTest::addRow("a colon and no number is text") << false << 1 << ":" << QList<qint64> { 300, 5432 };
    // A number is a pid too, exactly: 204 is postgres's, 20 nobody's.
    QTest::addRow("a pid") << false << 1 << "204" << QList<qint64> { 5432 };
    QTest::addRow("a pid and ports") << false << 1 << "206" << QList<qint64> { 631 };
    // "20" begins all six pids, 201 to 206, and occurs in no port, command or address, so an empty
    // result shows that pids are compared whole.
    QTest::addRow("part of a pid is no pid") << false << 1 << "20" << QList<qint64> {};
}

void TarnwickModelTest::queryFindsEveryOwnerOfAPort()
{
    // A master and its workers on one port: any of their pids finds the row, and a stranger's does not.
    PortEntry grouped = entry(8000, 700, QStringLiteral("gunicorn"), QStringLiteral("gunicorn app:app"), true);
    // No port or command here contains 700 or 702, so a match has to come from the pids, and 702
    // is named in this list alone.
    grouped.pids = { 700, 701, 702 };
    const PortEntry other = entry(9000, 900, QStringLiteral("vite"), QStringLiteral("vite"), true);
    auto model = makeModel(PortSnapshot { { grouped, other }, {} });
    model->setFilterTab(1);
    for (const char *query : { "700", "702" }) {
        model->setQuery(QString::fromLatin1(query));
        QCOMPARE(ports(model->filteredEntries()), QList<qint64> { 8000 });
    }
    model->setQuery(QStringLiteral("703"));
    QCOMPARE(ports(model->filteredEntries()), QList<qint64> {});
}

// Each row gets a new model, so no tab or query carries over from the row before.
void TarnwickModelTest::filtering()
{
    QFETCH(bool, devFree);
    QFETCH(int, tab);
    QFETCH(QString, query);
    QFETCH(QList<qint64>, expected);

    auto model = makeModel(devFree ? withoutDevServers(mixedSnapshot()) : mixedSnapshot());
    model->setFilterTab(tab);
    model->setQuery(query);
    QCOMPARE(ports(model->filteredEntries()), expected);
    // The rows views bind to follow the same list.
    QCOMPARE(model->portList()->entries(), model->filteredEntries());
}

void TarnwickModelTest::everyAssignmentNotifies_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");

    // Each value equals the initial one: the signal must fire all the same.
    QTest::addRow("filterTab") << QByteArray("filterTab") << QVariant(0);
    QTest::addRow("query") << QByteArray("query") << QVariant(QString());
    QTest::addRow("showSettings") << QByteArray("showSettings") << QVariant(false);
    QTest::addRow("launchAtLogin") << QByteArray("launchAtLogin") << QVariant(false);
}

// Works through the meta-object, so one body covers all four properties and uses the same path as
// a QML assignment.
void TarnwickModelTest::everyAssignmentNotifies()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    auto model = makeModel();
    // An unknown name gives index -1 and an invalid property, which has no notify signal, so a
    // renamed property stops at the next check.
    const QMetaProperty meta = model->metaObject()->property(model->metaObject()->indexOfProperty(property));
    QVERIFY(meta.hasNotifySignal());
    QSignalSpy spy(model.get(), meta.notifySignal());
    QVERIFY(model->setProperty(property, value));
    QVERIFY(model->setProperty(property, value));
    // Two assignments of the value already held must give two signals. A setter that returned
    // early on an equal value would leave this at 0.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(model->property(property), value);
}

// The title counts dev servers, not listeners: the full fixture has six entries, of which 3000,
// 5432 and 8080 are dev, hence ":3".
void TarnwickModelTest::title_data()
{
    QTest::addColumn<PortSnapshot>("snapshot");
    QTest::addColumn<QString>("title");
    QTest::addRow("empty") << PortSnapshot {} << ":0";
    QTest::addRow("no dev servers") << withoutDevServers(mixedSnapshot()) << ":0";
    QTest::addRow("three dev servers") << mixedSnapshot() << ":3";
}

void TarnwickModelTest::title()
{
    QFETCH(PortSnapshot, snapshot);
    QFETCH(QString, title);
    QCOMPARE(TarnwickModel::titleFor(snapshot), title);
    // The static function and a model built on the same snapshot must agree, so the title is right
    // from construction, before any poll.
    QCOMPARE(makeModel(snapshot)->title(), title);
}

// On the manual clock the first toast is due to hide at 2600 ms. The second appears at 1000 and is
// due at 3600. At 2600 the first hide runs and must leave the newer text alone; at 3599 the toast
// is still up, and at 3600 it is gone.
void TarnwickModelTest::newToastLivesItsOwnLifetime()
{
    auto model = makeModel();
    ModelTest::ManualClock clock;
    model->setDeferral(clock.deferral());

    model->copyURL(3000);
    QVERIFY(model->hasToast());
    QCOMPARE(model->toastMessage(), QStringLiteral("Copied localhost:3000"));
    QCOMPARE(clock.delays(), QList { TarnwickModel::kToastLifetime });
    // The steps below are written in plain milliseconds worked out from this value, so a changed
    // lifetime fails here first, where the cause is clear.
    QCOMPARE(TarnwickModel::kToastLifetime, 2600ms);

    clock.advance(1000ms);
    model->copyURL(8080);
    clock.advance(1600ms); // the first toast's hide comes due and finds another text
    QVERIFY(model->hasToast());
    QCOMPARE(model->toastMessage(), QStringLiteral("Copied localhost:8080"));
    clock.advance(999ms);
    QVERIFY(model->hasToast());
    clock.advance(1ms);
    QVERIFY(!model->hasToast());
    QCOMPARE(model->toastMessage(), QString());
}

// A hide recognises its toast by the text. When the same text is shown again at 1000 ms, the first
// hide at 2600 ms therefore takes it down, and the repeat does not extend the time.
void TarnwickModelTest::repeatedToastHidesAfterFirst()
{
    auto model = makeModel();
    ModelTest::ManualClock clock;
    model->setDeferral(clock.deferral());
    QSignalSpy messages(model.get(), &TarnwickModel::toastMessageChanged);

    model->copyURL(3000);
    clock.advance(1000ms);
    model->copyURL(3000);
    clock.advance(1599ms);
    QVERIFY(model->hasToast());
    clock.advance(1ms);
    QVERIFY(!model->hasToast());
    // One change each for the first toast, for the repeat although its text is equal, and for the
    // hide.
    QCOMPARE(messages.count(), 3);
    // The repeat's own hide finds nothing to hide and stays silent.
    clock.advance(2000ms);
    QCOMPARE(clock.pendingCount(), 0);
    QCOMPARE(messages.count(), 3);
}

void TarnwickModelTest::errorFlagSurvivesHide()
{
    auto model = makeModel();
    ModelTest::ManualClock clock;
    model->setDeferral(clock.deferral());
    QStringList order;
    connect(model.get(), &TarnwickModel::toastMessageChanged, this, [&] { order << "message"; });
    connect(model.get(), &TarnwickModel::toastIsErrorChanged, this, [&] { order << "isError"; });

    // pid 1 is refused by the scanner before any signal is sent.
    model->stop(entry(4999, 1, QStringLiteral("init"), QStringLiteral("/sbin/init"), false), false);
    // The refusal may arrive after stop has returned, so this check keeps the event loop running
    // until the message is there.
    QTRY_COMPARE(model->toastMessage(), QStringLiteral("System or self process cannot be stopped."));
    QVERIFY(model->toastIsError());
    // The text is announced before the flag. Handlers that react to both signals can rely on this
    // order.
    QCOMPARE(order, (QStringList { "message", "isError" }));

    clock.advance(TarnwickModel::kErrorToastLifetime);
    QVERIFY(!model->hasToast());
    // Hiding clears the text but leaves the flag, so a toast still fading out would not change its
    // look. The next toast sets the flag anew, as the copy below shows.
    QVERIFY(model->toastIsError());

    model->copyURL(1);
    QVERIFY(!model->toastIsError());
}

void TarnwickModelTest::toastHideAfterModelIsGone()
{
    auto model = makeModel();
    ModelTest::ManualClock clock;
    model->setDeferral(clock.deferral());
    model->copyURL(3000);
    // The clock outlives the model and still holds the scheduled hide, which must therefore not
    // reach into the destroyed object.
    model.reset();
    clock.advance(3000ms); // runs the hide with no model left; it must do nothing
    QCOMPARE(clock.pendingCount(), 0);
}

// The one toast test that keeps the model's own deferral. The 10 s is only an upper bound for a
// slow machine; the wait ends as soon as the toast is gone.
void TarnwickModelTest::toastHidesOnRealTimer()
{
    auto model = makeModel();
    model->copyURL(3000);
    QVERIFY(model->hasToast());
    QTRY_VERIFY_WITH_TIMEOUT(!model->hasToast(), 10000);
}

void TarnwickModelTest::launchAtLoginReadAtConstruction()
{
    // This model is built while the configuration directory is still empty. The item is enabled
    // only afterwards, so the two models see different states.
    QVERIFY(!makeModel()->launchAtLogin());
    QVERIFY(VantreLoginItem::setEnabled(true));
    auto model = makeModel();
    QVERIFY(model->launchAtLogin());
    // Read once: a change made elsewhere later is not picked up.
    QVERIFY(VantreLoginItem::setEnabled(false));
    QVERIFY(model->launchAtLogin());
}

// Checks the stored login item beside the model's property after each change, so a switch that
// updates only one of them fails. Success is silent: two signals and no toast.
void TarnwickModelTest::launchAtLoginSwitch()
{
    auto model = makeModel();
    QSignalSpy spy(model.get(), &TarnwickModel::launchAtLoginChanged);
    model->setLaunchAtLogin(true);
    QVERIFY(model->launchAtLogin());
    QVERIFY(VantreLoginItem::isEnabled());
    model->setLaunchAtLogin(false);
    QVERIFY(!model->launchAtLogin());
    QVERIFY(!VantreLoginItem::isEnabled());
    QCOMPARE(spy.count(), 2);
    QVERIFY(!model->hasToast());
}

void TarnwickModelTest::launchAtLoginRefused()
{
    // A regular file where the autostart directory belongs makes the login item refuse.
    const QString config = m_dir->filePath(QStringLiteral("config"));
    // The parent directory has to exist first, because opening a file for writing does not create
    // it.
    QVERIFY(QDir().mkpath(config));
    QFile blocker(config + QStringLiteral("/autostart"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    auto model = makeModel();
    QSignalSpy spy(model.get(), &TarnwickModel::launchAtLoginChanged);
    model->setLaunchAtLogin(true);
    QVERIFY(!model->launchAtLogin());
    // Notified with the old value, so a switch bound to it flips back.
    QCOMPARE(spy.count(), 1);
    QVERIFY(!model->hasToast());
}

void TarnwickModelTest::copyURLReplacesClipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard takes ownership in setMimeData, so this object must not be deleted here.
    auto *previous = new QMimeData;
    previous->setHtml(QStringLiteral("<b>old</b>"));
    previous->setText(QStringLiteral("old"));
    clipboard->setMimeData(previous);

    auto model = makeModel();
    model->copyURL(8080);
    QCOMPARE(clipboard->text(), QStringLiteral("http://localhost:8080"));
    // Had only the text been replaced, a program that prefers HTML would still paste the old
    // content.
    QVERIFY(!clipboard->mimeData()->hasHtml());
    QCOMPARE(model->toastMessage(), QStringLiteral("Copied localhost:8080"));
    QVERIFY(!model->toastIsError());
}

void TarnwickModelTest::openInBrowser()
{
    UrlCatcher catcher;
    auto model = makeModel();

    // A QSignalSpy cannot be copied, so the list holds shared pointers to them.
    QList<std::shared_ptr<QSignalSpy>> spies;
    const QMetaObject *meta = model->metaObject();
    // Starting at propertyOffset leaves out what QObject itself declares and covers the properties
    // of the model's own class, including ones added later.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        if (meta->property(i).hasNotifySignal())
            spies << std::make_shared<QSignalSpy>(model.get(), meta->property(i).notifySignal());
    }

    model->openInBrowser(8080);
    model->openInBrowser(70000); // no such port: not a valid address, nothing is opened
    model->openInBrowser(-1);

    // One URL after three calls: 70000 lies above the highest port, 65535, and -1 below the range,
    // so neither reached the handler.
    QCOMPARE(catcher.urls, QList { QUrl(QStringLiteral("http://localhost:8080")) });
    QCOMPARE(catcher.urls.first().toString(), QStringLiteral("http://localhost:8080"));
    for (const auto &spy : std::as_const(spies))
        QCOMPARE(spy->count(), 0);
    QVERIFY(!model->hasToast());
}

void TarnwickModelTest::processDetailActions()
{
    UrlCatcher files(QStringLiteral("file"));
    PortEntry e = entry(3000, 4242, QStringLiteral("node"), QStringLiteral("node server.js --port 3000"), true);
    e.cwd = QStringLiteral("/srv/my shop#1");
    auto model = makeModel();

    model->copyCommand(e);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("node server.js --port 3000"));
    QCOMPARE(model->toastMessage(), QStringLiteral("Copied the command of :3000"));

    model->copyPid(e);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("4242"));
    QCOMPARE(model->toastMessage(), QStringLiteral("Copied PID 4242"));
    QVERIFY(!model->toastIsError());

    // The folder goes out as a file URL, its space and "#" as part of the path, not as URL syntax.
    model->openFolder(e);
    QCOMPARE(files.urls, QList { QUrl::fromLocalFile(QStringLiteral("/srv/my shop#1")) });
    // Parsed as URL text, "#1" would become a fragment and the path would end at "my shop".
    // Reading the path back shows that it survived whole.
    QCOMPARE(files.urls.first().toLocalFile(), QStringLiteral("/srv/my shop#1"));
}

void TarnwickModelTest::commandDetail_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("cwd"); // "HOME" stands for the home directory, here and in `expected`
    QTest::addColumn<QString>("expected");
    // 505 characters, which has to stay above kMaxCommandLength for the last row to cut anything.
    const QString longCommand = "node " + QString(500, u'x');
    QTest::addRow("both") << "next dev"
                          << "HOME/shop"
                          << "next dev\nin ~/shop";
    QTest::addRow("home itself") << "vite"
                                 << "HOME"
                                 << "vite\nin ~";
    // With a home of /home/me this is /home/me2/shop. It begins with the same characters but is
    // not inside home, so a bare prefix test would wrongly give "~2/shop".
    QTest::addRow("a sibling of home keeps its path") << "vite"
                                                      << "HOME2/shop"
                                                      << "vite\nin HOME2/shop";
    QTest::addRow("outside home") << "postgres"
                                  << "/var/lib/postgresql"
                                  << "postgres\nin /var/lib/postgresql";
    QTest::addRow("no folder") << "ollama serve"
                               << ""
                               << "ollama serve";
    // The line break belongs between two parts. With the command missing, the text starts directly
    // with "in".
    QTest::addRow("no command") << ""
                                << "/srv"
                                << "in /srv";
    QTest::addRow("nothing") << ""
                             << ""
                             << "";
    // The ellipsis comes on top of the limit, so the result is one character longer than
    // kMaxCommandLength.
    QTest::addRow("a long command is cut")
        << longCommand << "" << longCommand.left(TarnwickFormat::kMaxCommandLength) + u'\u2026';
}

void TarnwickModelTest::commandDetail()
{
    QFETCH(QString, command);
    QFETCH(QString, cwd);
    QFETCH(QString, expected);
    const QString home = QDir::homePath();
    // The placeholder is filled in on both sides with the real home directory, so the rows hold
    // for whichever account runs them.
    QCOMPARE(TarnwickFormat::commandDetail(command, cwd.replace("HOME", home)), expected.replace("HOME", home));
}

void TarnwickModelTest::processDetailActionsNeedTheirValue()
{
    UrlCatcher files(QStringLiteral("file"));
    // A marker text: if one of the calls below wrote even an empty string to the clipboard, the
    // comparison would notice.
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    // Another user's listener: no process, no command, no folder.
    PortEntry others;
    others.port = 5432;
    others.user = QStringLiteral("postgres");
    auto model = makeModel();

    model->copyCommand(others);
    model->copyPid(others);
    model->openFolder(others);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
    QVERIFY(files.urls.isEmpty());
    QVERIFY(!model->hasToast());

    // The model's stop hands it to the scanner, which refuses it.
    model->stop(others, false);
    QTRY_VERIFY(model->toastIsError());
    // Only the beginning of the message is fixed here; the actual text is printed on failure.
    QVERIFY2(
        model->toastMessage().startsWith(QStringLiteral("Port :5432 is owned by ")), qPrintable(model->toastMessage()));
}

void TarnwickModelTest::errorToastStaysLongerAndWhileHovered()
{
    ModelTest::ManualClock clock;
    auto model = makeModel();
    model->setDeferral(clock.deferral());
    QCOMPARE(TarnwickModel::kErrorToastLifetime, 6000ms);

    // A success goes after its 2.6 s; an error is still there then, and goes after 6 s.
    model->copyURL(3000);
    clock.advance(TarnwickModel::kToastLifetime);
    QVERIFY(!model->hasToast());
    model->stop(entry(4999, 1, QStringLiteral("init"), QStringLiteral("/sbin/init"), false), false);
    // Real time spent waiting here does not move the manual clock, so the error's 6000 ms are
    // counted from this point: 2600 in the first step and the remaining 3400 in the second.
    QTRY_VERIFY(model->toastIsError() && model->hasToast());
    clock.advance(TarnwickModel::kToastLifetime);
    QVERIFY(model->hasToast());
    clock.advance(TarnwickModel::kErrorToastLifetime - TarnwickModel::kToastLifetime);
    QVERIFY(!model->hasToast());

    // Under the pointer a toast outlives its time, and goes a little while after the pointer leaves it.
    model->copyURL(8080);
    model->setToastHovered(true);
    // 18000 ms, well past the 2600 ms a success normally gets, so the hide has come due and been
    // held back by the pointer.
    clock.advance(TarnwickModel::kErrorToastLifetime * 3);
    QCOMPARE(model->toastMessage(), QStringLiteral("Copied localhost:8080"));
    model->setToastHovered(false);
    QVERIFY(model->hasToast());
    clock.advance(TarnwickModel::kToastAfterHover);
    QVERIFY(!model->hasToast());

    // A pointer that leaves before the time is up changes nothing: the toast goes on time.
    model->copyURL(9000);
    model->setToastHovered(true);
    model->setToastHovered(false);
    // The full 2600 ms from when the toast appeared. A brief hover neither restarts the time nor
    // adds kToastAfterHover to it.
    clock.advance(TarnwickModel::kToastLifetime);
    QVERIFY(!model->hasToast());
}

void TarnwickModelTest::urlUsesTheBoundAddress_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("url");
    QTest::addRow("unknown") << QStringList {} << "http://localhost:8080";
    QTest::addRow("IPv4 loopback") << QStringList { "127.0.0.1" } << "http://localhost:8080";
    QTest::addRow("another loopback") << QStringList { "127.0.1.1" } << "http://localhost:8080";
    QTest::addRow("IPv6 loopback") << QStringList { "::1" } << "http://localhost:8080";
    QTest::addRow("wildcard") << QStringList { "*" } << "http://localhost:8080";
    // One local address anywhere in the list is enough for localhost, even when a LAN address
    // comes first.
    QTest::addRow("LAN and loopback") << QStringList { "192.168.1.5", "127.0.0.1" } << "http://localhost:8080";
    QTest::addRow("LAN only") << QStringList { "192.168.1.5" } << "http://192.168.1.5:8080";
    // The brackets keep the colons of the address apart from the one before the port.
    QTest::addRow("IPv6 LAN in brackets") << QStringList { "fd00::5" } << "http://[fd00::5]:8080";
    QTest::addRow("IPv6 link-local with its zone") << QStringList { "fe80::1%eth0" } << "http://[fe80::1%eth0]:8080";
}

void TarnwickModelTest::urlUsesTheBoundAddress()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, url);
    QCOMPARE(TarnwickModel::urlFor(8080, addresses), url);

    UrlCatcher catcher;
    auto model = makeModel();
    model->copyURL(8080, addresses);
    QCOMPARE(QGuiApplication::clipboard()->text(), url);
    QCOMPARE(model->toastMessage(), "Copied " + url.mid(7));
    model->openInBrowser(8080, addresses);
    if (url.contains(u'%')) {
        // A zone is no part of a URL's host: nothing valid to open, and nothing opened.
        QVERIFY(catcher.urls.isEmpty());
        // The zone row has already had its URL, clipboard and toast checked; only the browser step
        // differs.
        return;
    }
    QCOMPARE(catcher.urls, QList { QUrl(url) });
}

void TarnwickModelTest::nothingToOpenWithIsSaid()
{
    // No handler of our own and, on the offscreen platform, no program of the desktop's: nothing can open it.
    if (QGuiApplication::platformName() != u"offscreen")
        QSKIP("needs the offscreen platform, whose services open nothing");
    auto model = makeModel();
    model->openInBrowser(8080, { QStringLiteral("192.168.1.5") });
    QCOMPARE(
        model->toastMessage(), QStringLiteral("Could not open http://192.168.1.5:8080: no application handles it"));
    QVERIFY(model->toastIsError());

    PortEntry e = entry(3000, 4242, QStringLiteral("node"), QStringLiteral("node"), true);
    e.cwd = QStringLiteral("/srv/shop");
    model->openFolder(e);
    // The message names the folder as a plain path, not as the file URL passed to the desktop, and
    // takes the place of the browser's error toast.
    QCOMPARE(model->toastMessage(), QStringLiteral("Could not open /srv/shop: no application handles it"));
    QVERIFY(model->toastIsError());
}

void TarnwickModelTest::copiedCommandRunsTheSameArguments()
{
    // A real process with arguments a shell would split or unquote, and non-ASCII: sh waits on its stdin, so its
    // own argument vector stays in /proc.
    const QStringList arguments { "-c", "read line", "two words", "it's", "\"quoted\" $HOME `x`", "",
        "gr\u00fc\u00dfe \u65e5\u672c", "*", "a\nb" };
    QProcess process;
    process.start("/bin/sh", arguments);
    // Until the program has started, its argument vector cannot be read from /proc.
    QVERIFY(process.waitForStarted());
    // Joining with spaces loses the boundaries: "two words" looks like two arguments and the empty
    // one vanishes. The listed line alone could not pass this test, so the model has to read the
    // running process.
    const QString listed = (QStringList { "/bin/sh" } + arguments).join(u' ');
    auto model = makeModel();
    model->copyCommand(entry(3000, qint32(process.processId()), QStringLiteral("sh"), listed, true));
    const QString copied = QGuiApplication::clipboard()->text();
    // End of input finishes the "read line" and with it sh. This must come after the copy, since
    // the arguments leave /proc with the process.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished());

    // Pasted into a shell, it is the same argument vector: printf shows each argument NUL-terminated.
    QProcess shell;
    // printf repeats its format for each argument, so the NULs show the boundaries: an empty
    // argument gives a lone NUL, and an unquoted "*" would turn into file names.
    shell.start("/bin/sh", { "-c", "printf '%s\\0' " + copied });
    QVERIFY(shell.waitForFinished());
    QByteArray expected;
    for (const QString &argument : QStringList { "/bin/sh" } + arguments)
        expected += argument.toUtf8() + '\0';
    QCOMPARE(shell.readAllStandardOutput(), expected);
}

void TarnwickModelTest::copiedCommandIgnoresAReusedPid()
{
    // The pid now belongs to a program other than the one listed: the listing's own line is copied, never the
    // stranger's arguments.
    QProcess other;
    other.start("/bin/sh", { "-c", "read line", "secret-argument" });
    QVERIFY(other.waitForStarted());
    auto model = makeModel();
    // The pid is alive and its arguments are readable, but it runs sh while the entry says node.
    // That mismatch is what makes the copy fall back to the listed line.
    model->copyCommand(
        entry(3000, qint32(other.processId()), QStringLiteral("node"), QStringLiteral("node server.js"), true));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("node server.js"));
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished());
}

// Also creates the application object that the clipboard, the timers and the URL handling depend
// on.
QTEST_MAIN(TarnwickModelTest)
#include "tst_model.moc"
