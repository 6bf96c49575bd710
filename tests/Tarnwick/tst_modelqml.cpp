// The model as QML sees it: rows from portList whose `entry` goes back into the actions, the
// bindable properties, and delegates that survive a change of the list.
#include "ModelTestSupport.h"
#include "PortScanner.h"
#include "TarnwickIdentity.h"
#include "TarnwickModel.h"
#include "VantreQml.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

// Runs a small QML component against a model built from a fixed preview snapshot and checks what
// crosses the border in both directions. The snapshot reaches the delegates through portList, and
// functions on the delegates and the root pass entries, ports and settings back to the model. The
// tests call those functions by name, then read properties of the QML objects or the model's own
// state. Before a test, init builds directory, model, engine and root object in that order, and
// cleanup takes them down in reverse. The plugins are linked in statically, so they need these
// imports for the QML module imports to resolve.
Q_IMPORT_QML_PLUGIN(TarnwickPlugin)
Q_IMPORT_QML_PLUGIN(VantreUIKitPlugin)

using ModelTest::entry;
using ModelTest::UrlCatcher;

namespace {

// The required properties of the delegate are filled by the Repeater from the model's roles, so a
// missing or renamed role stops the delegates from being created. The summary reads its values
// through entry rather than through roles, which shows that the fields of the value type are
// readable from QML. The names of the functions are strings on the C++ side: a rename here breaks
// the tests at run time, not at compile time.
constexpr char kRowsQml[] = R"(
import QtQuick
import Tarnwick

Item {
    id: root
    required property TarnwickModel tarnwick
    readonly property string toastLine: tarnwick.hasToast ? tarnwick.toastMessage : ""
    readonly property bool toastRed: tarnwick.toastIsError
    readonly property int devCount: tarnwick.devCount
    readonly property int rowCount: tarnwick.portList.count

    function row(id) {
        for (let i = 0; i < rows.count; ++i) {
            if (rows.itemAt(i).entryId === id)
                return rows.itemAt(i)
        }
        return null
    }
    function search(text) { tarnwick.query = text }
    function selectTab(tab) { tarnwick.filterTab = tab }
    function callLaunchAtLogin(on) { tarnwick.setLaunchAtLogin(on) }
    function assignLaunchAtLogin(on) { tarnwick.launchAtLogin = on }

    Repeater {
        id: rows
        model: root.tarnwick.portList
        delegate: Item {
            required property portEntry entry
            required property string entryId
            required property int port
            required property bool isProtected
            readonly property string summary: [entry.port, entry.pid, entry.process, entry.command,
                entry.memoryMB, entry.isDev, entry.isProtected, entry.entryId].join("|")

            function lock() { root.tarnwick.toggleProtect(entry) }
            function copy() { root.tarnwick.copyURL(entry.port) }
            function open() { root.tarnwick.openInBrowser(entry.port) }
            function stop(force) { root.tarnwick.stop(entry, force) }
        }
    }
}
)";

} // namespace

class ModelQmlTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TarnwickIdentity::apply(); }
    void init();
    void cleanup();

    void rowsCarryTheirEntry();
    void delegatesSurviveListChanges();
    void actionsTakeTheRowsEntry();
    void lockFromRow();
    void launchAtLoginSwitch();

private:
    // Returns the delegate whose entryId matches, written as port-pid such as 3000-4242, or null
    // when the current filter shows no such row.
    QObject *row(const QString &id);
    // Leaving out the argument calls a function without parameters. A failed check in here returns
    // from this helper only, so the calling test carries on to its next line.
    static void call(QObject *target, const char *function, const QVariant &arg = {});

    // The members are declared in the order of their dependence, so even without cleanup they
    // would be destroyed root first and directory last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TarnwickModel> m_model;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_root;
};

void ModelQmlTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toLocal8Bit());
    // 5432 is locked in the scanner's own state, so stopping it is refused without a signal.
    const QString stateDir = m_dir->filePath(QStringLiteral("state"));
    // Written before the scanner on this directory exists, so the lock is in place whenever the
    // scanner reads its state.
    PortStateFile::store(stateDir + QStringLiteral("/state.json"), PortState { { 5432 } });

    // Two development servers, one of them locked, and one other service. The list after the
    // entries holds the locked ports and has to agree with the flag on the 5432 entry.
    const PortSnapshot preview { {
                                     entry(3000, 4242, "node", "next dev -p 3000", true, false, 57.3),
                                     entry(5432, 4243, "postgres", "postgres -D /var/lib/db", true, true, 20),
                                     entry(631, 4244, "cupsd", "/usr/sbin/cupsd -l", false),
                                 },
        { 5432 } };
    m_model = std::make_unique<TarnwickModel>(preview, std::make_shared<PortScanner>(stateDir));

    m_engine = std::make_unique<QQmlEngine>();
    // Has to come before setData, which compiles the source and resolves its imports.
    VantreQml::addImportPaths(*m_engine);
    QQmlComponent component(m_engine.get());
    component.setData(kRowsQml, QUrl(QStringLiteral("qrc:/tests/Rows.qml")));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    // The root declares tarnwick as required, so it must be passed at creation; setting it
    // afterwards would be too late and creation would fail.
    m_root.reset(component.createWithInitialProperties({ { "tarnwick", QVariant::fromValue(m_model.get()) } }));
    QVERIFY2(m_root, qPrintable(component.errorString()));
}

void ModelQmlTest::cleanup()
{
    // The QML objects go before their engine, and both go before the model that their bindings
    // read.
    m_root.reset();
    m_engine.reset();
    m_model.reset();
    qunsetenv("XDG_CONFIG_HOME");
    m_dir.reset();
}

QObject *ModelQmlTest::row(const QString &id)
{
    // QML functions with untyped parameters take and return QVariant, so both macros must name
    // that type for the call to be found.
    QVariant found;
    QMetaObject::invokeMethod(m_root.get(), "row", Q_RETURN_ARG(QVariant, found), Q_ARG(QVariant, id));
    return found.value<QObject *>();
}

void ModelQmlTest::call(QObject *target, const char *function, const QVariant &arg)
{
    QVERIFY(target);
    // Validity, not truth, decides: a QVariant holding false is valid, so assignLaunchAtLogin
    // still receives its argument.
    if (arg.isValid())
        QVERIFY(QMetaObject::invokeMethod(target, function, Q_ARG(QVariant, arg)));
    else
        QVERIFY(QMetaObject::invokeMethod(target, function));
}

void ModelQmlTest::rowsCarryTheirEntry()
{
    // The tab selected at the start leaves out cupsd, the one entry that is not a development
    // server, so two of the three show.
    QCOMPARE(m_root->property("rowCount").toInt(), 2);
    QCOMPARE(m_root->property("devCount").toInt(), 2);
    QObject *node = row(QStringLiteral("3000-4242"));
    QVERIFY(node);
    QCOMPARE(node->property("summary").toString(),
        QStringLiteral("3000|4242|node|next dev -p 3000|57.3|true|false|3000-4242"));
    QCOMPARE(node->property("port").toInt(), 3000);
    QVERIFY(row(QStringLiteral("5432-4243"))->property("isProtected").toBool());
}

void ModelQmlTest::delegatesSurviveListChanges()
{
    // The guarded pointer turns null if the delegate is destroyed, so the checks below tell a kept
    // delegate from one built anew for the same entry.
    QPointer<QObject> node = row(QStringLiteral("3000-4242"));
    QVERIFY(node);
    call(m_root.get(), "selectTab", 1);
    QCOMPARE(m_root->property("rowCount").toInt(), 3);
    QCOMPARE(row(QStringLiteral("3000-4242")), node.data());
    // Upper case and a trailing space still find the node row, while the query property keeps the
    // text exactly as typed.
    call(m_root.get(), "search", QStringLiteral("NODE "));
    QCOMPARE(m_model->query(), QStringLiteral("NODE "));
    QCOMPARE(m_root->property("rowCount").toInt(), 1);
    QVERIFY(node);
    QCOMPARE(row(QStringLiteral("3000-4242")), node.data());
}

void ModelQmlTest::actionsTakeTheRowsEntry()
{
    // Counts snapshot changes over the whole test: a refused stop, a copy and an open must leave
    // the snapshot alone.
    QSignalSpy assigned(m_model.get(), &TarnwickModel::snapshotChanged);

    call(row(QStringLiteral("5432-4243")), "stop", true);
    // The refusal arrives through the event loop, hence the retrying check; the copy below is
    // checked directly after its call.
    QTRY_COMPARE(
        m_root->property("toastLine").toString(), QStringLiteral("Port :5432 is locked. Unlock it first to stop."));
    QVERIFY(m_root->property("toastRed").toBool());

    call(row(QStringLiteral("3000-4242")), "copy");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://localhost:3000"));
    QCOMPARE(m_root->property("toastLine").toString(), QStringLiteral("Copied localhost:3000"));
    QVERIFY(!m_root->property("toastRed").toBool());

    // Must be in place before open is called, as it collects the URL the model asks to have
    // opened.
    UrlCatcher catcher;
    call(row(QStringLiteral("3000-4242")), "open");
    QCOMPARE(catcher.urls, QList { QUrl(QStringLiteral("http://localhost:3000")) });

    QCOMPARE(assigned.count(), 0);
}

void ModelQmlTest::lockFromRow()
{
    call(row(QStringLiteral("3000-4242")), "lock");
    QTRY_COMPARE(m_root->property("toastLine").toString(), QStringLiteral("Locked :3000"));
    // The comparison depends on order: 3000 is locked last yet comes first, so the list is sorted
    // by port.
    QCOMPARE(m_model->snapshot().protectedPorts, (QList<qint64> { 3000, 5432 }));
}

void ModelQmlTest::launchAtLoginSwitch()
{
    // Lies under the XDG_CONFIG_HOME that init sets, so the user's real autostart entry is not
    // touched.
    const QString entryFile = m_dir->filePath(QStringLiteral("config/autostart/tarnwick.desktop"));
    call(m_root.get(), "callLaunchAtLogin", true);
    QVERIFY(m_model->launchAtLogin());
    QVERIFY(QFileInfo::exists(entryFile));
    // Switches off by assigning the property, where the call above used the setter, so both ways
    // from QML are covered.
    call(m_root.get(), "assignLaunchAtLogin", false);
    QVERIFY(!m_model->launchAtLogin());
    QVERIFY(!QFileInfo::exists(entryFile));
}

QTEST_MAIN(ModelQmlTest)
#include "tst_modelqml.moc"
