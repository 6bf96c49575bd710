// One port row on its own: what it derives from its entry, its texts, and every way out of it (buttons,
// the Alt gesture of Stop from mouse and keyboard, the context menu), each reaching its signal exactly once.
#include "ViewsTestSupport.h"

#include "VantreStyle.h"

#include <QDir>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules are linked statically, and nothing else in this source refers to their plugin
// classes, so without these imports the linker could drop them and loading the row would fail.
Q_IMPORT_QML_PLUGIN(TarnwickPlugin)
Q_IMPORT_QML_PLUGIN(VantreUIKitPlugin)

using ViewsTest::entry;
using ViewsTest::Scene;

namespace {

// A process with everything known: a long command line, a folder below home, one loopback address.
PortEntry detailed(const QStringList &addresses = { QStringLiteral("127.0.0.1") })
{
    PortEntry e = entry(3000, 4242, "node", 57.3, true, false, "node /srv/shop/node_modules/.bin/next dev -p 3000");
    e.addresses = addresses;
    e.user = QStringLiteral("ada");
    e.cwd = QDir::homePath() + QStringLiteral("/projects/shop");
    return e;
}

// A listener of another user: port, address and owner, no process.
PortEntry othersListener(bool locked = false)
{
    // pid, process, command and folder keep their default values, so the row has only the owner to
    // name. isDev is set, which is why the spoken name still contains "development server".
    PortEntry e;
    e.port = 5432;
    e.isDev = true;
    e.isProtected = locked;
    e.addresses = { QStringLiteral("127.0.0.1") };
    e.user = QStringLiteral("postgres");
    return e;
}

// Rests the pointer on `item`, coming from the window's corner: a move to where the pointer already is (a
// previous test left it there) would be no move at all.
void hover(Scene &scene, const QQuickItem *item)
{
    QTest::mouseMove(&scene.window(), QPoint(1, 1));
    QTest::mouseMove(&scene.window(), Scene::centreOf(item));
}

bool enabled(const Scene &scene, const char *name)
{
    const QQuickItem *item = scene.find(QString::fromLatin1(name));
    return item && item->isEnabled();
}

const QColor secondary = VantreStyle::secondaryLabel(VantreScheme::light);

// The row at the popover's inner width.
std::unique_ptr<Scene> rowScene(const PortEntry &e)
{
    // The long-name test measures against the same 336. The entry is handed over as an initial
    // property; a failed load gives null, which is why each test checks the scene before it
    // touches it.
    auto scene = std::make_unique<Scene>(336);
    if (!scene->load(QStringLiteral("PortRowView.qml"), { { QStringLiteral("entry"), ViewsTest::entryValue(e) } }))
        return nullptr;
    return scene;
}

QString textOf(const Scene &scene, const char *name)
{
    // A missing item turns into a text with its name, so a failed comparison says which object
    // name was not found instead of crashing.
    const QQuickItem *item = scene.find(QString::fromLatin1(name));
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

struct Spies {
    // The row's signals are declared in QML and have no C++ member to point to, so the spies
    // connect by signature text. The text must match the declaration, as in stop(bool), or the spy
    // catches nothing.
    explicit Spies(QObject *row)
        : open(row, SIGNAL(open()))
        , copy(row, SIGNAL(copy()))
        , toggleProtect(row, SIGNAL(toggleProtect()))
        , stop(row, SIGNAL(stop(bool)))
        , copyCommand(row, SIGNAL(copyCommand()))
        , copyPid(row, SIGNAL(copyPid()))
        , openFolder(row, SIGNAL(openFolder()))
    {
    }
    // "open", "copy", "toggleProtect", "stop(false)", "stop(true)" for each signal caught, in no particular order.
    QStringList caught() const
    {
        // A signal emitted twice appears twice, so comparing with a list of one name proves that
        // it came exactly once and that none of the other six came at all. The order is that of
        // the loops below, not of time.
        QStringList out;
        for (qsizetype i = 0; i < open.size(); ++i)
            out << "open";
        for (qsizetype i = 0; i < copy.size(); ++i)
            out << "copy";
        for (qsizetype i = 0; i < toggleProtect.size(); ++i)
            out << "toggleProtect";
        for (const QList<QVariant> &args : stop)
            out << (args.at(0).toBool() ? "stop(true)" : "stop(false)");
        for (qsizetype i = 0; i < copyCommand.size(); ++i)
            out << "copyCommand";
        for (qsizetype i = 0; i < copyPid.size(); ++i)
            out << "copyPid";
        for (qsizetype i = 0; i < openFolder.size(); ++i)
            out << "openFolder";
        return out;
    }
    QSignalSpy open, copy, toggleProtect, stop, copyCommand, copyPid, openFolder;
};

// A port that a container publishes through a forwarder of `forwarderPid` (0: root's, not visible to this user).
PortEntry publishedByContainer(qint32 forwarderPid)
{
    // With pid 0 the entry has no memory, no command line and no forwarder mark; with 4321 it has
    // 3.1 MB and the docker-proxy command. The process is "web" and the container is filled in
    // either way, so both variants can be held to the same expectations.
    PortEntry e = entry(18080, forwarderPid, "web", forwarderPid ? 3.1 : 0, true, false,
        forwarderPid ? "/usr/sbin/docker-proxy -proto tcp -host-ip 0.0.0.0 -host-port 18080" : "");
    e.addresses = { QStringLiteral("*") };
    e.user = QStringLiteral("root");
    e.isForwarded = forwarderPid != 0;
    // The id has its full 64 characters; the row is expected to show only the first 12 of them,
    // 3f2a9c1d0b7e. The published port 18080 is the row's own port.
    e.container = ContainerInfo { QStringLiteral("docker"), QStringLiteral("/var/run/docker.sock"),
        QStringLiteral("3f2a9c1d0b7e55aa11cc0099887766554433221100ffeeddccbbaa9988776655"), QStringLiteral("web"),
        QStringLiteral("local/bb:1"), { ContainerPublishedPort { QStringLiteral("*"), 18080, 8000 } } };
    return e;
}

// rootlessport of this user, which no engine explained.
PortEntry unexplainedForwarder()
{
    // isForwarded is set while `container` stays empty; that pair is what makes the row say that a
    // container publishes the port without naming one.
    PortEntry e = entry(18090, 5150, "rootlessport", 9.0, false, false, "rootlessport");
    e.addresses = { QStringLiteral("*") };
    e.user = QStringLiteral("ada");
    e.isForwarded = true;
    return e;
}

} // namespace

class PortRowViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void derivedLook_data()
    {
        QTest::addColumn<bool>("isDev");
        QTest::addColumn<bool>("isProtected");
        QTest::addColumn<QColor>("dot");
        QTest::addColumn<QString>("lockSymbol");
        QTest::addColumn<QString>("lockLabel");
        QTest::addColumn<QColor>("lockTint");
        QTest::addColumn<QString>("protectItem");

        const QColor grey = VantreStyle::withOpacity(secondary, 0.45);
        const QColor orange = VantreStyle::orange();
        // Four rows cover the two flags in each combination. For a locked port the dot is orange
        // with or without the development flag; only an unlocked one tells green from grey.
        QTest::addRow("dev") << true << false << VantreStyle::green() << "lock.open"
                             << "Protect port :3000" << secondary << "Protect Port";
        QTest::addRow("other") << false << false << grey << "lock.open"
                               << "Protect port :3000" << secondary << "Protect Port";
        // Locking decides the dot before the development flag does.
        QTest::addRow("locked dev") << true << true << orange << "lock.fill"
                                    << "Unlock port :3000" << orange << "Unlock Port";
        QTest::addRow("locked other") << false << true << orange << "lock.fill"
                                      << "Unlock port :3000" << orange << "Unlock Port";
    }

    void derivedLook()
    {
        QFETCH(bool, isDev);
        QFETCH(bool, isProtected);
        QFETCH(QColor, dot);
        QFETCH(QString, lockSymbol);
        QFETCH(QString, lockLabel);
        QFETCH(QColor, lockTint);
        QFETCH(QString, protectItem);

        const auto scene = rowScene(entry(3000, 4242, "node", 57.3, isDev, isProtected));
        QVERIFY(scene);

        // The dot, the plate, the lock button, Stop and the two menu items are read from one
        // scene, so a flag that reached only some of them would show here.
        QCOMPARE(ViewsTest::hex(ViewsTest::colorOf(scene->find("statusDot"))), ViewsTest::hex(dot));
        QQuickItem *card = scene->find("card");
        QCOMPARE(card->property("highlighted").toBool(), isProtected);
        QCOMPARE(ViewsTest::hex(ViewsTest::colorOf(card, "plateColor")),
            ViewsTest::hex(isProtected ? VantreStyle::cardHighlightFill(VantreStyle::orange(), VantreScheme::light)
                                       : VantreStyle::cardFill(VantreScheme::light, false)));

        QQuickItem *lock = scene->find("lockButton");
        QCOMPARE(lock->property("symbol").toString(), lockSymbol);
        QCOMPARE(lock->property("label").toString(), lockLabel);
        QCOMPARE(ViewsTest::hex(ViewsTest::colorOf(lock, "tint")), ViewsTest::hex(lockTint));
        // Lock and open stay enabled on a locked port. If locking disabled the lock button too,
        // the port could not be unlocked from it again.
        QVERIFY(lock->isEnabled());
        QVERIFY(scene->find("openButton")->isEnabled());

        QQuickItem *stop = scene->find("stopButton");
        // Locking must close both ways to end the process: the button here and Force Kill in the
        // menu below. The tooltip changes with it, from the Alt hint to the reason.
        QCOMPARE(stop->isEnabled(), !isProtected);
        QCOMPARE(stop->property("toolTipText").toString(),
            isProtected ? QStringLiteral("Port :3000 is locked")
                        : QStringLiteral("Stop process (Alt-click to Force Kill)"));

        QCOMPARE(textOf(*scene, "protectItem"), protectItem);
        QCOMPARE(scene->find("forceKillItem")->isEnabled(), !isProtected);
    }

    void lockedStopShowsWhyOnHover()
    {
        const auto scene = rowScene(entry(3000, 4242, "node", 57.3, true, true));
        QVERIFY(scene);
        QQuickItem *stop = scene->find("stopButton");
        // The button is disabled, yet its tooltip must still answer the pointer, since it is what
        // explains the state. The tip is checked to be hidden first; otherwise one that is always
        // visible would pass.
        QObject *tip = stop->property("toolTip").value<QObject *>();
        QVERIFY(tip);
        QVERIFY(!stop->isEnabled());
        QVERIFY(!tip->property("visible").toBool());
        hover(*scene, stop);
        QTRY_VERIFY(tip->property("visible").toBool());
        QCOMPARE(tip->property("text").toString(), QStringLiteral("Port :3000 is locked"));
    }

    void accessibleNames_data()
    {
        QTest::addColumn<bool>("isDev");
        QTest::addColumn<bool>("isProtected");
        QTest::addColumn<QString>("rowName");
        // The parts have a fixed order: port, process, PID, then the development flag, then the
        // lock. A flag that is off leaves no trace, not even a comma. The test that reads these
        // rows, accessibleNames, stands further down.
        QTest::addRow("dev") << true << false << "Port 3000, node, PID 4242, development server";
        QTest::addRow("other") << false << false << "Port 3000, node, PID 4242";
        QTest::addRow("locked dev") << true << true << "Port 3000, node, PID 4242, development server, locked";
        QTest::addRow("locked other") << false << true << "Port 3000, node, PID 4242, locked";
    }

    void othersListenerIsNamedForItsOwner()
    {
        const auto scene = rowScene(othersListener(true));
        QVERIFY(scene);
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(scene->root());
        // With no process known, the owner takes the place of process name and PID. For the same
        // reason Stop is named by the port alone, where a known process gives "Stop :3000 (node)".
        QCOMPARE(
            row->text(QAccessible::Name), QStringLiteral("Port 5432, owned by postgres, development server, locked"));
        QAccessibleInterface *stop = QAccessible::queryAccessibleInterface(scene->find("stopButton"));
        QCOMPARE(stop->text(QAccessible::Name), QStringLiteral("Stop :5432"));
    }

    // A container's row: its name, its image where a process's details and command line show, the engine and the
    // short id in the tooltip and the description; Stop is the engine's to carry out, so it stays enabled even where
    // the forwarder is root's and out of sight.
    void containerRow_data()
    {
        QTest::addColumn<qint32>("forwarderPid");
        // Both rows run the same expectations, so nothing checked below may depend on whether the
        // forwarder's process can be seen.
        QTest::newRow("forwarder visible") << qint32(4321);
        QTest::newRow("root's forwarder unseen") << qint32(0);
    }
    void containerRow()
    {
        QFETCH(qint32, forwarderPid);
        const auto scene = rowScene(publishedByContainer(forwarderPid));
        QVERIFY(scene);
        Spies spies(scene->root());
        QCOMPARE(textOf(*scene, "processLabel"), QStringLiteral("web"));
        QCOMPARE(textOf(*scene, "detailLabel"), QStringLiteral("local/bb:1"));
        // The image comes first, then the engine with a capital letter and the id cut to 12
        // characters. The same string serves the tooltip and the accessible description.
        const QString detail = QStringLiteral("local/bb:1\nDocker container 3f2a9c1d0b7e");
        QObject *tip = scene->findObject("commandToolTip");
        QVERIFY(tip);
        QCOMPARE(tip->property("text").toString(), detail);
        hover(*scene, scene->find("processLabel"));
        QTRY_VERIFY(tip->property("visible").toBool());
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(scene->root());
        QVERIFY(row);
        // No PID is spoken, even when it is known to be 4321: that number belongs to the forwarder
        // and not to the program in the container.
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Port 18080, web, docker container, development server"));
        QCOMPARE(row->text(QAccessible::Description), detail);
        // With no pid, a plain listener of another user has both of these disabled, as the test of
        // othersListener() shows; the container entry is what keeps them available here.
        QVERIFY(enabled(*scene, "stopButton"));
        QVERIFY(enabled(*scene, "forceKillItem"));
        QCOMPARE(scene->find("stopButton")->property("toolTipText").toString(),
            QStringLiteral("Stop container (Alt-click to Force Kill)"));
        scene->click(scene->find("stopButton"));
        QCOMPARE(spies.caught(), QStringList { "stop(false)" });
    }

    void unexplainedForwarderSaysAContainerPublishesIt()
    {
        const auto scene = rowScene(unexplainedForwarder());
        QVERIFY(scene);
        // Two lines: the explanation, then the command line. When the command is empty, the second
        // line and its break disappear, as the next test shows.
        const QString detail = QStringLiteral(
            "Published by a container; no container engine Tarnwick can reach says which\nrootlessport");
        QCOMPARE(scene->findObject("commandToolTip")->property("text").toString(), detail);
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(scene->root());
        QVERIFY(row);
        QCOMPARE(row->text(QAccessible::Description), detail);
        QCOMPARE(textOf(*scene, "processLabel"), QStringLiteral("rootlessport"));
        QCOMPARE(textOf(*scene, "detailLabel"), QStringLiteral("PID 5150 \u00B7 9 MB"));
    }

    // Root's docker-proxy seen only through its command line: whose it is, that a container publishes the port,
    // and a Stop that can be pressed to hear why it cannot stop it.
    void rootsHiddenForwarderCanAskToStop()
    {
        // Starting from othersListener() keeps the pid unset. That entry on its own has Stop
        // disabled; with the user, process name and forwarder mark set here, Stop must be enabled
        // so that a press can be answered.
        PortEntry e = othersListener();
        e.user = QStringLiteral("root");
        e.process = QStringLiteral("docker-proxy");
        e.command.clear();
        e.isForwarded = true;
        const auto scene = rowScene(e);
        QVERIFY(scene);
        QCOMPARE(textOf(*scene, "detailLabel"), QStringLiteral("Owned by root"));
        QCOMPARE(scene->findObject("commandToolTip")->property("text").toString(),
            QStringLiteral("Published by a container; no container engine Tarnwick can reach says which"));
        QVERIFY(enabled(*scene, "stopButton"));
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(scene->root());
        QVERIFY(row);
        QCOMPARE(
            row->text(QAccessible::Name), QStringLiteral("Port 5432, docker-proxy, owned by root, development server"));
    }

    void accessibleNames()
    {
        // One item per row that says it all; its labels are not read on their own; Stop names what it stops.
        QFETCH(bool, isDev);
        QFETCH(bool, isProtected);
        QFETCH(QString, rowName);
        const auto scene = rowScene(entry(3000, 4242, "node", 57.3, isDev, isProtected));
        QVERIFY(scene);
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(scene->root());
        QVERIFY(row);
        QCOMPARE(row->role(), QAccessible::ListItem);
        QCOMPARE(row->text(QAccessible::Name), rowName);
        // Only three children are expected, in the order open, lock, Stop. The dot and the labels
        // must stay out, since their content is already in the row's name and would be read twice.
        QStringList children;
        for (int i = 0; i < row->childCount(); ++i)
            children << row->child(i)->text(QAccessible::Name);
        QCOMPARE(children,
            QStringList({ "Open http://localhost:3000", isProtected ? "Unlock port :3000" : "Protect port :3000",
                "Stop :3000 (node)" }));
    }

    void texts_data()
    {
        QTest::addColumn<qint64>("port");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QString>("process");
        QTest::addColumn<double>("memoryMB");
        QTest::addColumn<QString>("portLabel");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("openLabel");

        QTest::addRow("typical") << qint64(3000) << 4242 << "node" << 57.3 << ":3000"
                                 << "PID 4242 \u00B7 57 MB"
                                 << "Open http://localhost:3000";
        // Numbers must not be grouped by locale: the port is 11434, not 11,434, and the memory
        // 1420, not 1,420. A grouped port would also break the URL.
        QTest::addRow("no grouping") << qint64(11434) << 2219 << "ollama" << 1420.0 << ":11434"
                                     << "PID 2219 \u00B7 1420 MB"
                                     << "Open http://localhost:11434";
        QTest::addRow("unknown memory") << qint64(8080) << 77 << "java" << 0.0 << ":8080"
                                        << "PID 77 \u00B7 0 MB"
                                        << "Open http://localhost:8080";
        // printf's rounding, not JavaScript's: an exact half goes to the even neighbour.
        QTest::addRow("half to even") << qint64(5173) << 9 << "vite" << 56.5 << ":5173"
                                      << "PID 9 \u00B7 56 MB"
                                      << "Open http://localhost:5173";
        // 57.5 gives 58 under both rounding rules. This row rules out plain truncation, which
        // turns 56.5 into 56 just as half to even does but would make 57 of this value.
        QTest::addRow("half up to even") << qint64(5173) << 9 << "vite" << 57.5 << ":5173"
                                         << "PID 9 \u00B7 58 MB"
                                         << "Open http://localhost:5173";
        // The name contains markup and an ampersand that must reach the label unchanged, and port
        // 80 must stay in the URL although it is the default for http.
        QTest::addRow("name verbatim") << qint64(80) << 1234 << "<b>nginx</b> & co" << 12.4 << ":80"
                                       << "PID 1234 \u00B7 12 MB"
                                       << "Open http://localhost:80";
    }

    void texts()
    {
        QFETCH(qint64, port);
        QFETCH(int, pid);
        QFETCH(QString, process);
        QFETCH(double, memoryMB);
        QFETCH(QString, portLabel);
        QFETCH(QString, detail);
        QFETCH(QString, openLabel);

        const auto scene = rowScene(entry(port, pid, process, memoryMB, true));
        QVERIFY(scene);
        QCOMPARE(textOf(*scene, "portLabel"), portLabel);
        QCOMPARE(textOf(*scene, "processLabel"), process);
        // The text property reads the same whether or not the label interprets markup, so
        // comparing it is not enough; with PlainText, "<b>nginx</b>" appears with its tags.
        QCOMPARE(scene->find("processLabel")->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(textOf(*scene, "detailLabel"), detail);
        QCOMPARE(scene->find("openButton")->property("label").toString(), openLabel);
    }

    void longProcessNameIsCutOnOneLine()
    {
        const auto shortRow = rowScene(entry(3000, 4242, "node", 57.3, true));
        const auto longRow = rowScene(entry(3000, 4242, QString(120, u'w'), 57.3, true));
        QVERIFY(shortRow && longRow);

        QQuickItem *name = longRow->find("processLabel");
        QTRY_VERIFY(name->property("truncated").toBool());
        QCOMPARE(name->property("lineCount").toInt(), 1);
        QCOMPARE(longRow->root()->implicitHeight(), shortRow->root()->implicitHeight());
        // The controls keep their place at the trailing edge.
        const QQuickItem *stop = longRow->find("stopButton");
        // Maps Stop's right edge into the row: x must not pass 336, or the long name would have
        // pushed the button out. The next line is stricter and wants the same place as in the
        // short row.
        QVERIFY(stop->mapToItem(longRow->root(), QPointF(stop->width(), 0)).x() <= 336);
        QCOMPARE(stop->mapToScene(QPointF()).x(), shortRow->find("stopButton")->mapToScene(QPointF()).x());
    }

    void otherOwnersFollowTheName_data()
    {
        QTest::addColumn<QString>("process");
        QTest::addColumn<QList<qint32>>("pids");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("rowName");
        // `pids` includes the entry's own pid, so the count shown is its size less one: {4242,
        // 4243} gives "+1" and five pids give "+4". An empty list and one with only 4242 both show
        // nothing. The spoken name uses "process" for one and "processes" from two on.
        QTest::addRow("one owner") << "node" << QList<qint32> {} << ""
                                   << "Port 3000, node, PID 4242";
        QTest::addRow("listed alone") << "node" << QList<qint32> { 4242 } << ""
                                      << "Port 3000, node, PID 4242";
        QTest::addRow("master and worker") << "gunicorn" << QList<qint32> { 4242, 4243 } << "+1"
                                           << "Port 3000, gunicorn, PID 4242, and 1 more process";
        QTest::addRow("master and four workers") << "nginx" << QList<qint32> { 4242, 4243, 4244, 4245, 4246 } << "+4"
                                                 << "Port 3000, nginx, PID 4242, and 4 more processes";
        // A long name gives way before the count does.
        QTest::addRow("long name") << QString(120, u'w') << QList<qint32> { 4242, 4243, 4244 } << "+2"
                                   << "Port 3000, " + QString(120, u'w') + ", PID 4242, and 2 more processes";
    }

    void otherOwnersFollowTheName()
    {
        QFETCH(QString, process);
        QFETCH(QList<qint32>, pids);
        QFETCH(QString, count);
        QFETCH(QString, rowName);
        PortEntry e = entry(3000, 4242, process, 57.3, false);
        e.pids = pids;
        const auto scene = rowScene(e);
        QVERIFY(scene);
        QCOMPARE(QAccessible::queryAccessibleInterface(scene->root())->text(QAccessible::Name), rowName);
        QQuickItem *owners = scene->find("ownersLabel");
        QVERIFY(owners);
        QCOMPARE(owners->isVisible(), !count.isEmpty());
        if (count.isEmpty())
            return;
        QCOMPARE(owners->property("text").toString(), count);
        // Right after the name, whole, and inside the row before its controls.
        const QQuickItem *name = scene->find("processLabel");
        const qreal nameEnd = name->mapToScene(QPointF(name->width(), 0)).x();
        const qreal ownersStart = owners->mapToScene(QPointF()).x();
        // The gap between name and count may be 0 to 12. A negative gap would mean that they
        // overlap, a larger one that the count had drifted away towards the controls. On failure
        // the measured gap is printed.
        QVERIFY2(
            ownersStart >= nameEnd && ownersStart <= nameEnd + 12, qPrintable(QString::number(ownersStart - nameEnd)));
        QVERIFY(!owners->property("truncated").toBool());
        // A layout may round a width down to whole pixels: an implicit width of 17.6 can become
        // 17, so the lower bound is floored.
        QVERIFY(owners->width() >= std::floor(owners->implicitWidth()));
        QVERIFY(owners->mapToScene(QPointF(owners->width(), 0)).x()
            <= scene->find("openButton")->mapToScene(QPointF()).x());
        // Only the name of 120 characters is expected to be cut; the limit of 100 separates it
        // from the short names in the table.
        QCOMPARE(name->property("truncated").toBool(), process.size() > 100);
    }

    void stopGesture_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("force");

        // Alt alone decides. Shift, Control and Meta on their own still give a polite stop, and
        // Shift beside Alt does not cancel the force.
        QTest::addRow("click") << false << Qt::KeyboardModifiers() << false;
        // A single modifier is an enumerator and has to be wrapped to match the column's type; Alt
        // | Shift below already yields Qt::KeyboardModifiers.
        QTest::addRow("alt click") << false << Qt::KeyboardModifiers(Qt::AltModifier) << true;
        QTest::addRow("shift click") << false << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
        QTest::addRow("control click") << false << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
        QTest::addRow("meta click") << false << Qt::KeyboardModifiers(Qt::MetaModifier) << false;
        QTest::addRow("alt shift click") << false << (Qt::AltModifier | Qt::ShiftModifier) << true;
        QTest::addRow("space") << true << Qt::KeyboardModifiers() << false;
        QTest::addRow("alt space") << true << Qt::KeyboardModifiers(Qt::AltModifier) << true;
    }

    void stopGesture()
    {
        QFETCH(bool, keyboard);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, force);

        const auto scene = rowScene(entry(3000, 4242, "node", 57.3, true));
        QVERIFY(scene);
        Spies spies(scene->root());
        QQuickItem *stop = scene->find("stopButton");
        if (keyboard) {
            // The key event goes to the window, which hands it to the item with active focus.
            // Focus is confirmed first, or a lost key would look like a broken gesture.
            stop->forceActiveFocus(Qt::TabFocusReason);
            QVERIFY(stop->hasActiveFocus());
            QTest::keyClick(&scene->window(), Qt::Key_Space, modifiers);
        } else {
            scene->click(stop, modifiers);
        }
        QCOMPARE(spies.caught(), QStringList { force ? "stop(true)" : "stop(false)" });
    }

    void unavailableStopCannotBeActivated_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("toolTip");
        const QString stopTip = QStringLiteral("Stop process (Alt-click to Force Kill)");
        // Two things disable Stop: a lock, and a stop already under way. The tooltip tells them
        // apart: a lock names itself, while stopping keeps the usual hint.
        QTest::addRow("locked, click") << true << Qt::KeyboardModifiers() << "Port :5432 is locked";
        QTest::addRow("locked, alt click") << true << Qt::KeyboardModifiers(Qt::AltModifier) << "Port :5432 is locked";
        QTest::addRow("stopping, click") << false << Qt::KeyboardModifiers() << stopTip;
        QTest::addRow("stopping, alt click") << false << Qt::KeyboardModifiers(Qt::AltModifier) << stopTip;
    }

    void unavailableStopCannotBeActivated()
    {
        QFETCH(bool, locked);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, toolTip);
        const auto scene = rowScene(entry(5432, 1204, "postgres", 62, true, locked));
        QVERIFY(scene);
        QQuickItem *stop = scene->find("stopButton");
        // A stop under way is set from outside through `stopping`. Stop must be enabled and not
        // busy before that, so that the property is shown to be the cause of both the disabled
        // button and the busy indicator.
        if (!locked) {
            QVERIFY(stop->isEnabled());
            QVERIFY(!stop->property("busy").toBool());
            scene->root()->setProperty("stopping", true);
            QVERIFY(stop->property("busy").toBool());
            QVERIFY(ViewsTest::shown(stop->findChild<QQuickItem *>(QStringLiteral("busyIndicator"))));
        }
        QVERIFY(!stop->isEnabled());
        QCOMPARE(stop->property("toolTipText").toString(), toolTip);
        // Created after the property is set, so only the two attempts below count. The pointer and
        // Space are tried with the same modifiers, and neither may get through.
        Spies spies(scene->root());
        scene->click(stop, modifiers);
        QTest::keyClick(&scene->window(), Qt::Key_Space, modifiers);
        QCOMPARE(spies.caught(), QStringList {});
    }

    void buttonsReachTheirSignal_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expectedSignal");
        // Two states by two buttons make four rows; the state goes into the row name so that the
        // names stay distinct. Open and lock must work on a locked port too.
        for (const bool locked : { false, true }) {
            const char *state = locked ? "locked" : "unlocked";
            QTest::addRow("%s open", state) << locked << "openButton"
                                            << "open";
            QTest::addRow("%s lock", state) << locked << "lockButton"
                                            << "toggleProtect";
        }
    }

    void buttonsReachTheirSignal()
    {
        QFETCH(bool, locked);
        QFETCH(QString, button);
        QFETCH(QString, expectedSignal);
        PortEntry e = entry(5432, 1204, "postgres", 62, true, locked, "postgres -D /var/lib/postgresql");
        e.cwd = QStringLiteral("/var/lib/postgresql");
        const auto scene = rowScene(e);
        QVERIFY(scene);
        Spies spies(scene->root());
        scene->click(scene->find(button));
        QCOMPARE(spies.caught(), QStringList { expectedSignal });
    }

    void contextMenuItemsInOrder()
    {
        const auto scene = rowScene(entry(3000, 4242, "node", 57.3, true));
        QVERIFY(scene);
        QObject *menu = scene->findObject("contextMenu");
        QVERIFY(menu);
        // The order is part of what the user sees, so the separators are listed as well; `count`
        // includes them, which gives 9. The third entry would read "Unlock Port" on a locked row.
        const QStringList expected = { "Open in Browser", "Copy URL", "Protect Port", "<separator>", "Copy Command",
            "Copy PID", "Open Folder", "<separator>", "Force Kill (SIGKILL)" };
        QCOMPARE(menu->property("count").toInt(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QQuickItem *item = nullptr;
            // The menu's C++ class is private to Qt Quick Controls, so itemAt is called by name;
            // the separator is recognised by its class name for the same reason.
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
            QVERIFY(item);
            const bool separator = item->inherits("QQuickMenuSeparator");
            QCOMPARE(separator ? QStringLiteral("<separator>") : item->property("text").toString(), expected.at(i));
        }
    }

    void contextMenuItemsReachTheirSignal_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("expectedSignals");
        // Seven items in two states give 14 rows; only Force Kill differs between the states.
        for (const bool locked : { false, true }) {
            const char *state = locked ? "locked" : "unlocked";
            QTest::addRow("%s open", state) << locked << "openItem" << QStringList { "open" };
            QTest::addRow("%s copy", state) << locked << "copyItem" << QStringList { "copy" };
            QTest::addRow("%s protect", state) << locked << "protectItem" << QStringList { "toggleProtect" };
            QTest::addRow("%s copy command", state) << locked << "copyCommandItem" << QStringList { "copyCommand" };
            QTest::addRow("%s copy pid", state) << locked << "copyPidItem" << QStringList { "copyPid" };
            QTest::addRow("%s open folder", state) << locked << "openFolderItem" << QStringList { "openFolder" };
            // The menu offers no polite stop; its kill is refused on a locked port.
            QTest::addRow("%s force kill", state)
                << locked << "forceKillItem" << (locked ? QStringList {} : QStringList { "stop(true)" });
        }
    }

    void contextMenuItemsReachTheirSignal()
    {
        QFETCH(bool, locked);
        QFETCH(QString, item);
        QFETCH(QStringList, expectedSignals);

        PortEntry e = entry(5432, 1204, "postgres", 62, true, locked, "postgres -D /var/lib/postgresql");
        // Folder and command are filled in because Open Folder and Copy Command are disabled
        // without them, and a disabled item would send nothing.
        e.cwd = QStringLiteral("/var/lib/postgresql");
        const auto scene = rowScene(e);
        QVERIFY(scene);
        Spies spies(scene->root());
        QObject *menu = scene->findObject("contextMenu");

        // A secondary click anywhere on the card, here on the process name, opens the menu.
        scene->click(scene->find("processLabel"), Qt::NoModifier, Qt::RightButton);
        // `opened` turns true once the menu has finished opening; clicking an item earlier could
        // miss it. The right click itself must send nothing.
        QTRY_VERIFY(menu->property("opened").toBool());
        QCOMPARE(spies.caught(), QStringList {});

        QQuickItem *menuItem = scene->find(item);
        QVERIFY(ViewsTest::shown(menuItem));
        scene->click(menuItem);
        QCOMPARE(spies.caught(), expectedSignals);
        // A chosen item closes the menu; a disabled one leaves it open.
        QTRY_COMPARE(menu->property("visible").toBool(), expectedSignals.isEmpty());
    }

    void networkMarkOnlyWhenReachable_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("toolTip"); // "" when no mark shows
        // Loopback addresses alone give no mark; one reachable address is enough. The text then
        // lists the whole set in its given order, ::1 included, while "*" is put into words.
        QTest::addRow("loopback only") << QStringList { "127.0.0.1", "::1" } << QString();
        QTest::addRow("wildcard") << QStringList { "*" } << "Reachable from other machines: listens on all addresses";
        QTest::addRow("a LAN address beside loopback")
            << QStringList { "192.168.1.20", "::1" } << "Reachable from other machines: listens on 192.168.1.20, ::1";
    }

    void networkMarkOnlyWhenReachable()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QString, toolTip);
        const auto scene = rowScene(detailed(addresses));
        QVERIFY(scene);
        QQuickItem *mark = scene->find("networkMark");
        QVERIFY(mark);
        QCOMPARE(ViewsTest::shown(mark), !toolTip.isEmpty());
        if (toolTip.isEmpty())
            return;
        QObject *tip = scene->findObject("networkToolTip");
        QVERIFY(tip);
        QCOMPARE(tip->property("text").toString(), toolTip);
        QVERIFY(!tip->property("visible").toBool());
        hover(*scene, mark);
        QTRY_VERIFY(tip->property("visible").toBool());
    }

    void processToolTipAndDescriptionGiveCommandAndFolder()
    {
        const auto scene = rowScene(detailed());
        QVERIFY(scene);
        // The command stands on the first line and the folder on the second, with the home path
        // replaced by ~. The expected text is therefore the same for whichever user runs the test.
        const QString expected = "node /srv/shop/node_modules/.bin/next dev -p 3000\nin ~/projects/shop";
        QObject *tip = scene->findObject("commandToolTip");
        QVERIFY(tip);
        QCOMPARE(tip->property("text").toString(), expected);
        QCOMPARE(scene->root()->property("commandText").toString(), expected);
        hover(*scene, scene->find("processLabel"));
        QTRY_VERIFY(tip->property("visible").toBool());
        // The menu's details are there to use.
        QVERIFY(enabled(*scene, "copyCommandItem"));
        QVERIFY(enabled(*scene, "copyPidItem"));
        QVERIFY(enabled(*scene, "openFolderItem"));
    }

    void unknownFolderDisablesOpenFolder()
    {
        PortEntry e = detailed();
        // Without a folder the tooltip is the command alone: neither the second line nor an empty
        // one remains. Copy Command does not need the folder and stays enabled.
        e.cwd.clear();
        const auto scene = rowScene(e);
        QVERIFY(scene);
        QCOMPARE(scene->findObject("commandToolTip")->property("text").toString(), e.command);
        QVERIFY(!enabled(*scene, "openFolderItem"));
        QVERIFY(enabled(*scene, "copyCommandItem"));
    }

    void othersListenerShowsItsOwnerAndCannotBeStopped()
    {
        const auto scene = rowScene(othersListener());
        QVERIFY(scene);
        Spies spies(scene->root());
        QCOMPARE(textOf(*scene, "detailLabel"), QStringLiteral("Owned by postgres"));
        QCOMPARE(textOf(*scene, "portLabel"), QStringLiteral(":5432"));
        QVERIFY(!enabled(*scene, "stopButton"));
        QVERIFY(!enabled(*scene, "forceKillItem"));
        // Each of the three needs a detail that this entry lacks: the command, the PID or the
        // folder. The name is passed as the failure message so that the loop says which item
        // failed.
        for (const char *item : { "copyCommandItem", "copyPidItem", "openFolderItem" })
            QVERIFY2(!enabled(*scene, item), item);
        // Open, lock and copy still work: locking guards the port whoever listens on it.
        QVERIFY(enabled(*scene, "lockButton"));
        QVERIFY(enabled(*scene, "openButton"));
        QVERIFY(enabled(*scene, "protectItem"));

        // Its tooltip, the only one it shows, says whose process it is.
        QQuickItem *stop = scene->find("stopButton");
        QObject *tip = stop->property("toolTip").value<QObject *>();
        QVERIFY(tip);
        QCOMPARE(tip->property("text").toString(), QStringLiteral("Owned by postgres"));
        hover(*scene, stop);
        QTRY_VERIFY(tip->property("visible").toBool());
        scene->click(stop);
        // Alt must not open a way around the disabled button, so both gestures are tried before
        // the list of signals is compared.
        scene->click(stop, Qt::AltModifier);
        QCOMPARE(spies.caught(), QStringList {});

        // The menu's kill says the same when the pointer rests on it.
        QObject *menu = scene->findObject("contextMenu");
        scene->click(scene->find("portLabel"), Qt::NoModifier, Qt::RightButton);
        QTRY_VERIFY(menu->property("opened").toBool());
        QQuickItem *kill = scene->find("forceKillItem");
        QObject *killTip = scene->findObject("forceKillToolTip");
        QVERIFY(killTip);
        QCOMPARE(killTip->property("text").toString(), QStringLiteral("Owned by postgres"));
        // Disabled like the button above, the menu item must still answer the pointer, and a click
        // on it must send nothing.
        hover(*scene, kill);
        QTRY_VERIFY(killTip->property("visible").toBool());
        scene->click(kill);
        QCOMPARE(spies.caught(), QStringList {});
    }
};

QTEST_MAIN(PortRowViewTest)
#include "tst_portrow.moc"
