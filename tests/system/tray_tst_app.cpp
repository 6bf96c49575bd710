// The built tarnwick on a desktop of its own: Xvfb, a private session bus, the test watcher as the panel's
// watcher and host, real listeners. Everything started here is stopped here.
#include "TestNetwork.h"
#include "TestXServer.h"
#include "tray_support.h"
#include "tray_x11.h"

#include <QDBusArgument>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QRect>
#include <QSet>
#include <QtTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
const QString watcherService = u"org.kde.StatusNotifierWatcher"_s;
const QString watcherPath = u"/StatusNotifierWatcher"_s;
const QString itemInterface = u"org.kde.StatusNotifierItem"_s;
const QString menuInterface = u"com.canonical.dbusmenu"_s;
// Polling runs every 3 s and a scan takes a moment; this is how long a change may take to show, not a target.
constexpr int titleTimeoutMs = 10000;
constexpr int windowTimeoutMs = 5000;

struct MenuEntry {
    int id;
    QString label;
};

// GetLayout's answer: (ia{sv}av), the children as variants holding the same structure.
QList<MenuEntry> menuEntries(const QDBusArgument &layout)
{
    QList<MenuEntry> entries;
    int id = 0;
    QVariantMap properties;
    layout.beginStructure();
    layout >> id >> properties;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        const QDBusArgument childArgument = child.variant().value<QDBusArgument>();
        int childId = 0;
        QVariantMap childProperties;
        childArgument.beginStructure();
        childArgument >> childId >> childProperties;
        entries.append({ childId, childProperties.value(u"label"_s).toString() });
        // The menu is flat; the grandchildren array is left unread.
    }
    layout.endArray();
    layout.endStructure();
    return entries;
}

// The ToolTip property (sa(iiay)ss): title and description.
std::pair<QString, QString> toolTipTexts(const QVariant &value)
{
    const QDBusArgument argument = value.value<QDBusArgument>();
    QString iconName, title, description;
    argument.beginStructure();
    argument >> iconName;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
    }
    argument.endArray();
    argument >> title >> description;
    argument.endStructure();
    return { title, description };
}
} // namespace

class TestTrayApp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void labelAndToolTipCountDevelopmentListeners_data();
    void labelAndToolTipCountDevelopmentListeners();
    void otherArgumentsStartTheTray();
    void activateOpensThePopupBelowThePointAndAClickOutsideClosesIt();
    void activateTwiceCloses();
    void escapeCloses();
    void popupOpenedWhileThePanelHoldsThePointerStillClosesOnAClickOutside();
    void clickOnThePanelClosesThePopupWithoutReachingThePanel();
    void menuShowsThePopupAndQuitEndsTheProcess();
    void fallbackUntilAWatcherAppears();
    void secondStartHandsOverAndExits();

private:
    QProcessEnvironment appEnvironment() const;
    // With `hideLsof`, tarnwick runs in a mount namespace of its own in which every lsof it could find
    // is /dev/null, as on a system that installs none.
    std::unique_ptr<QProcess> startTarnwick(const QStringList &args = {}, bool hideLsof = false);
    // Starts the watcher (with a host) and tarnwick, and returns the item's service name.
    QString startSession(const QStringList &args = {}, bool hideLsof = false);
    void stopTarnwick();
    QString run(const QString &program, const QStringList &args);
    QString label(const QString &service);
    std::optional<QRect> popupGeometry();
    QList<MenuEntry> menu(const QString &service);
    QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &method,
        const QVariantList &args = {});
    std::unique_ptr<QProcess> startDevListener();

    TestSupport::XServer m_xvfb;
    QByteArray m_display;
    TestSupport::SessionBus m_bus;
    QDBusConnection m_client { QString() };
    QTemporaryDir m_home;
    std::unique_ptr<WatcherProcess> m_watcher;
    std::unique_ptr<QProcess> m_tarnwick;
    QList<std::shared_ptr<QProcess>> m_listeners;
};

void TestTrayApp::initTestCase()
{
    // Where it can, the whole desktop (X server, bus, tarnwick, listeners) lives in a network namespace
    // of its own, so the counts are this test's listeners alone. Elsewhere they are counted from what
    // the first scan saw, and servers that come and go meanwhile on the machine can upset them.
    TestSupport::enterPrivateNetwork();
    for (const char *tool : { "Xvfb", "xdotool", "import" })
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(u"%1 is not installed"_s.arg(QString::fromLatin1(tool))));

    QVERIFY2(m_xvfb.start(QSize(1280, 800)), "Xvfb did not start");
    m_display = m_xvfb.display();
    QVERIFY(m_display.size() > 1);

    QVERIFY2(m_bus.start(), "dbus-daemon did not start");
    m_client = QDBusConnection::connectToBus(m_bus.address(), u"system-test"_s);
    QVERIFY(m_client.isConnected());
    QVERIFY(m_home.isValid());
    QVERIFY(QDir(m_home.path()).mkpath(u"config"_s));
    QVERIFY(QDir(m_home.path()).mkpath(u"runtime"_s));
    QFile::setPermissions(
        m_home.filePath(u"runtime"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestTrayApp::cleanupTestCase()
{
    cleanup();
    QDBusConnection::disconnectFromBus(u"system-test"_s);
    m_bus.stop();
    m_xvfb.stop();
}

void TestTrayApp::cleanup()
{
    stopTarnwick();
    m_watcher.reset();
    for (const auto &listener : std::as_const(m_listeners)) {
        listener->kill();
        listener->waitForFinished(5000);
    }
    m_listeners.clear();
}

QProcessEnvironment TestTrayApp::appEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "WAYLAND_DISPLAY", "SESSION_MANAGER", "XDG_CURRENT_DESKTOP", "QT_QUICK_CONTROLS_STYLE",
             "DBUS_SYSTEM_BUS_ADDRESS" })
        env.remove(QString::fromLatin1(name));
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"DISPLAY"_s, QString::fromLatin1(m_display));
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_bus.address());
    env.insert(u"HOME"_s, m_home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
    env.insert(u"XDG_RUNTIME_DIR"_s, m_home.filePath(u"runtime"_s));
    return env;
}

std::unique_ptr<QProcess> TestTrayApp::startTarnwick(const QStringList &args, bool hideLsof)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(appEnvironment());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    TestSupport::stopWithTest(*process);
    if (hideLsof) {
        // unshare and sh exec in turn, so the process started here is tarnwick itself. Where a path
        // could not be hidden the shell exits instead of starting a tarnwick that still finds lsof.
        const QString hide = u"for t in /usr/sbin/lsof /usr/bin/lsof /bin/lsof /sbin/lsof; do "
                             u"if [ -f \"$t\" ]; then mount --bind /dev/null \"$t\" || exit 97; fi; done; "
                             u"for t in /usr/sbin/lsof /usr/bin/lsof /bin/lsof /sbin/lsof; do "
                             u"if [ -f \"$t\" ]; then exit 98; fi; done; exec \"$@\""_s;
        process->start(QStandardPaths::findExecutable(u"unshare"_s),
            QStringList { u"-m"_s, u"--"_s, u"/bin/sh"_s, u"-c"_s, hide, u"sh"_s, QStringLiteral(TARNWICK_PATH) }
                + args);
    } else {
        process->start(QStringLiteral(TARNWICK_PATH), args);
    }
    process->waitForStarted();
    return process;
}

QString TestTrayApp::startSession(const QStringList &args, bool hideLsof)
{
    m_watcher = std::make_unique<WatcherProcess>(QStringLiteral(WATCHER_PATH));
    if (!m_watcher->start(m_bus.address(), true))
        return {};
    m_tarnwick = startTarnwick(args, hideLsof);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        const auto lines = m_watcher->lines();
        for (const QString &line : lines)
            if (line.startsWith(u"item "_s))
                return line.mid(5);
        QTest::qWait(20);
    }
    return {};
}

void TestTrayApp::stopTarnwick()
{
    if (!m_tarnwick)
        return;
    if (m_tarnwick->state() != QProcess::NotRunning) {
        m_tarnwick->terminate();
        if (!m_tarnwick->waitForFinished(5000)) {
            m_tarnwick->kill();
            m_tarnwick->waitForFinished(5000);
        }
    }
    m_tarnwick.reset();
}

QString TestTrayApp::run(const QString &program, const QStringList &args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, QString::fromLatin1(m_display));
    process.setProcessEnvironment(env);
    process.start(QStandardPaths::findExecutable(program), args);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QDBusMessage TestTrayApp::call(const QString &service, const QString &path, const QString &interface,
    const QString &method, const QVariantList &args)
{
    return TrayBus::call(m_client, service, path, interface, method, args);
}

QString TestTrayApp::label(const QString &service)
{
    return TrayBus::property(m_client, service, u"/StatusNotifierItem"_s, itemInterface, u"XAyatanaLabel"_s).toString();
}

std::optional<QRect> TestTrayApp::popupGeometry()
{
    const QStringList ids = run(u"xdotool"_s, { u"search"_s, u"--onlyvisible"_s, u"--class"_s, u"tarnwick"_s })
                                .split(u'\n', Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        QMap<QString, int> values;
        const QStringList lines = run(u"xdotool"_s, { u"getwindowgeometry"_s, u"--shell"_s, id }).split(u'\n');
        for (const QString &line : lines) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                values.insert(line.left(eq), line.mid(eq + 1).toInt());
        }
        // The popup is the only window of ours this wide (a tray icon is tiny).
        if (values.value(u"WIDTH"_s) == 364)
            return QRect(values.value(u"X"_s), values.value(u"Y"_s), 364, values.value(u"HEIGHT"_s));
    }
    return std::nullopt;
}

QList<MenuEntry> TestTrayApp::menu(const QString &service)
{
    const QDBusMessage reply = call(service, u"/MenuBar"_s, menuInterface, u"GetLayout"_s, { 0, -1, QStringList() });
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return {};
    return menuEntries(reply.arguments().at(1).value<QDBusArgument>());
}

std::unique_ptr<QProcess> TestTrayApp::startDevListener()
{
    // Development ports are 3000-9999; try free ones until a listener holds one.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int port = 3000 + int(QRandomGenerator::global()->bounded(7000));
        auto listener = std::make_unique<QProcess>();
        TestSupport::stopWithTest(*listener);
        listener->start(QStringLiteral(LISTENER_PATH), { u"--port"_s, QString::number(port), u"tarnwick-tray-test"_s });
        if (!listener->waitForStarted())
            continue;
        listener->waitForReadyRead(3000);
        if (listener->readLine().trimmed() == QByteArray::number(port))
            return listener;
        listener->kill();
        listener->waitForFinished(3000);
    }
    return nullptr;
}

void TestTrayApp::labelAndToolTipCountDevelopmentListeners_data()
{
    QTest::addColumn<bool>("hideLsof");
    QTest::addRow("with lsof") << false;
    // Discovery then reads the kernel's socket list and /proc.
    QTest::addRow("lsof hidden in a mount namespace") << true;
}

void TestTrayApp::labelAndToolTipCountDevelopmentListeners()
{
    QFETCH(bool, hideLsof);
    if (hideLsof && QProcess::execute(QStandardPaths::findExecutable(u"unshare"_s), { u"-m"_s, u"true"_s }) != 0)
        QSKIP("no mount namespace of our own here (needs root)");
    const QString service = startSession({}, hideLsof);
    QVERIFY(!service.isEmpty());
    // Other development servers may listen on this machine: count from what the first scan saw.
    const QString initial = label(service);
    QVERIFY2(initial.startsWith(u':'), qPrintable(initial));
    const int baseline = initial.mid(1).toInt();

    std::shared_ptr<QProcess> first(startDevListener());
    std::shared_ptr<QProcess> second(startDevListener());
    QVERIFY(first && second);
    m_listeners << first << second;

    const QString two = u":%1"_s.arg(baseline + 2);
    QTRY_COMPARE_WITH_TIMEOUT(label(service), two, titleTimeoutMs);
    auto toolTip
        = toolTipTexts(TrayBus::property(m_client, service, u"/StatusNotifierItem"_s, itemInterface, u"ToolTip"_s));
    QCOMPARE(toolTip.first, u"Tarnwick"_s);
    QCOMPARE(toolTip.second, two);

    first->kill();
    first->waitForFinished(5000);
    const QString one = u":%1"_s.arg(baseline + 1);
    QTRY_COMPARE_WITH_TIMEOUT(label(service), one, titleTimeoutMs);
    toolTip = toolTipTexts(TrayBus::property(m_client, service, u"/StatusNotifierItem"_s, itemInterface, u"ToolTip"_s));
    QCOMPARE(toolTip.second, one);
}

void TestTrayApp::otherArgumentsStartTheTray()
{
    // Unknown options, and a tooling option without its directory, are not tooling modes.
    const QString service = startSession({ u"--verbose"_s, u"--render-preview"_s });
    QVERIFY(!service.isEmpty());
    QVERIFY(label(service).startsWith(u':'));
    QCOMPARE(m_tarnwick->state(), QProcess::Running);
}

void TestTrayApp::activateOpensThePopupBelowThePointAndAClickOutsideClosesIt()
{
    // Rows in the list, so the screenshot shows what people see beside the preview images.
    for (int i = 0; i < 2; ++i) {
        std::shared_ptr<QProcess> listener(startDevListener());
        QVERIFY(listener);
        m_listeners << listener;
    }
    const QString service = startSession();
    QVERIFY(!service.isEmpty());
    const QPoint point(640, 12);
    run(u"xdotool"_s, { u"mousemove"_s, QString::number(point.x()), QString::number(point.y()) });
    QCOMPARE(call(service, u"/StatusNotifierItem"_s, itemInterface, u"Activate"_s, { point.x(), point.y() }).type(),
        QDBusMessage::ReplyMessage);
    QTRY_VERIFY_WITH_TIMEOUT(popupGeometry().has_value(), windowTimeoutMs);
    const QRect popup = *popupGeometry();
    QCOMPARE(popup.width(), 364);
    QVERIFY2(popup.top() > point.y(), "the popup is not below the point");
    QVERIFY2(qAbs(popup.center().x() - point.x()) <= 1, "the popup is not centred on the point");
    QVERIFY(popup.height() > 100);

    // Kept for people to look at, beside the preview images.
    QTest::qWait(300); // let the first frame reach the X server before the grab of the screen
    const QString shot = QStringLiteral(SCREENSHOT_DIR) + u"/tray-popup.png"_s;
    run(u"import"_s,
        { u"-window"_s, u"root"_s, u"-crop"_s,
            u"%1x%2+%3+%4"_s.arg(popup.width()).arg(popup.height()).arg(popup.x()).arg(popup.y()), u"+repage"_s,
            shot });
    const QImage image(shot);
    QCOMPARE(image.size(), popup.size());
    // Content, not an empty window: text and symbols bring many shades.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    QVERIFY2(colours.size() > 20, "the popup looks empty");

    run(u"xdotool"_s, { u"mousemove"_s, u"100"_s, u"700"_s, u"click"_s, u"1"_s });
    QTRY_VERIFY_WITH_TIMEOUT(!popupGeometry().has_value(), windowTimeoutMs);
    QCOMPARE(m_tarnwick->state(), QProcess::Running);
}

void TestTrayApp::activateTwiceCloses()
{
    const QString service = startSession();
    QVERIFY(!service.isEmpty());
    run(u"xdotool"_s, { u"mousemove"_s, u"300"_s, u"10"_s });
    call(service, u"/StatusNotifierItem"_s, itemInterface, u"Activate"_s, { 300, 10 });
    QTRY_VERIFY_WITH_TIMEOUT(popupGeometry().has_value(), windowTimeoutMs);
    call(service, u"/StatusNotifierItem"_s, itemInterface, u"Activate"_s, { 300, 10 });
    QTRY_VERIFY_WITH_TIMEOUT(!popupGeometry().has_value(), windowTimeoutMs);
    // And the next activation opens it again.
    call(service, u"/StatusNotifierItem"_s, itemInterface, u"Activate"_s, { 300, 10 });
    QTRY_VERIFY_WITH_TIMEOUT(popupGeometry().has_value(), windowTimeoutMs);
}

void TestTrayApp::escapeCloses()
{
    const QString service = startSession();
    QVERIFY(!service.isEmpty());
    run(u"xdotool"_s, { u"mousemove"_s, u"900"_s, u"10"_s });
    call(service, u"/StatusNotifierItem"_s, itemInterface, u"Activate"_s, { 900, 10 });
    QTRY_VERIFY_WITH_TIMEOUT(popupGeometry().has_value(), windowTimeoutMs);
    run(u"xdotool"_s, { u"key"_s, u"Escape"_s });
    QTRY_VERIFY_WITH_TIMEOUT(!popupGeometry().has_value(), windowTimeoutMs);
}

void TestTrayApp::popupOpenedWhileThePanelHoldsThePointerStillClosesOnAClickOutside()
{
    XPanel panel;
    QVERIFY(panel.start(m_display, 1280, 28));
    const QString service = startSession();
    QVERIFY(!service.isEmpty());
    // The panel has the pointer while it handles the press on its item, and activates the item meanwhile: our
    // grab is refused until the button comes up.
    run(u"xdotool"_s, { u"mousemove"_s, u"800"_s, u"12"_s, u"mousedown"_s, u"1"_s });
    QTRY_COMPARE_WITH_TIMEOUT(panel.presses(), 1, windowTimeoutMs);
    call(service, u"/StatusNotifierItem"_s, itemInterface, u"Activate"_s, { 800, 12 });
    QTRY_VERIFY_WITH_TIMEOUT(popupGeometry().has_value(), windowTimeoutMs);
    run(u"xdotool"_s, { u"mouseup"_s, u"1"_s });

    // Once the button is up the popup takes the pointer, so a click elsewhere reaches it and closes it. Clicks
    // before that land on the bare desktop and change nothing, so click until one arrives.
    run(u"xdotool"_s, { u"mousemove"_s, u"200"_s, u"600"_s });
    QTRY_VERIFY_WITH_TIMEOUT(
        (run(u"xdotool"_s, { u"click"_s, u"1"_s }), !popupGeometry().has_value()), windowTimeoutMs);
}

void TestTrayApp::clickOnThePanelClosesThePopupWithoutReachingThePanel()
{
    XPanel panel;
    QVERIFY(panel.start(m_display, 1280, 28));
    const QString service = startSession();
    QVERIFY(!service.isEmpty());
    run(u"xdotool"_s, { u"mousemove"_s, u"800"_s, u"12"_s });
    call(service, u"/StatusNotifierItem"_s, itemInterface, u"Activate"_s, { 800, 12 });
    QTRY_VERIFY_WITH_TIMEOUT(popupGeometry().has_value(), windowTimeoutMs);

    // A click on the item in the panel closes the popup; the panel never sees it, so it cannot activate the item
    // again and reopen the popup.
    run(u"xdotool"_s, { u"click"_s, u"1"_s });
    QTRY_VERIFY_WITH_TIMEOUT(!popupGeometry().has_value(), windowTimeoutMs);
    QTest::qWait(200);
    QCOMPARE(panel.presses(), 0);
    QVERIFY(!popupGeometry().has_value());
}

void TestTrayApp::menuShowsThePopupAndQuitEndsTheProcess()
{
    const QString service = startSession();
    QVERIFY(!service.isEmpty());
    const QList<MenuEntry> entries = menu(service);
    QVERIFY(entries.size() >= 2);
    QCOMPARE(entries.first().label, u"Show Ports"_s);
    QCOMPARE(entries.last().label, u"Quit Tarnwick"_s);

    run(u"xdotool"_s, { u"mousemove"_s, u"500"_s, u"40"_s });
    const QVariant noData = QVariant::fromValue(QDBusVariant(QString()));
    QCOMPARE(call(service, u"/MenuBar"_s, menuInterface, u"Event"_s, { entries.first().id, u"clicked"_s, noData, 0u })
                 .type(),
        QDBusMessage::ReplyMessage);
    QTRY_VERIFY_WITH_TIMEOUT(popupGeometry().has_value(), windowTimeoutMs);
    run(u"xdotool"_s, { u"key"_s, u"Escape"_s });
    QTRY_VERIFY_WITH_TIMEOUT(!popupGeometry().has_value(), windowTimeoutMs);

    call(service, u"/MenuBar"_s, menuInterface, u"Event"_s, { entries.last().id, u"clicked"_s, noData, 0u });
    QVERIFY(m_tarnwick->waitForFinished(10000));
    QCOMPARE(m_tarnwick->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_tarnwick->exitCode(), 0);
    // The item leaves the watcher with the process.
    QVERIFY(m_watcher->waitForLine(u"item-gone "_s + service));
}

void TestTrayApp::fallbackUntilAWatcherAppears()
{
    XEmbedTray tray;
    QVERIFY2(tray.start(m_display), "could not become the X system tray");
    m_tarnwick = startTarnwick();
    // No watcher: the icon goes into the X system tray.
    QTRY_VERIFY_WITH_TIMEOUT(!tray.dockRequests().isEmpty(), windowTimeoutMs);
    const quint32 icon = tray.dockRequests().constFirst();

    m_watcher = std::make_unique<WatcherProcess>(QStringLiteral(WATCHER_PATH));
    QVERIFY(m_watcher->start(m_bus.address(), true));
    QTRY_VERIFY_WITH_TIMEOUT(m_watcher->lines().size() > 1, windowTimeoutMs);
    QVERIFY(m_watcher->lines().at(1).startsWith(u"item org.kde.StatusNotifierItem-"_s));
    // The status item took over; the fallback icon is gone.
    QTRY_VERIFY_WITH_TIMEOUT(!tray.isMapped(icon), windowTimeoutMs);

    // And back when the panel goes away.
    m_watcher->stop();
    QTRY_VERIFY_WITH_TIMEOUT(tray.dockRequests().size() > 1, windowTimeoutMs);
    QCOMPARE(m_tarnwick->state(), QProcess::Running);
}

void TestTrayApp::secondStartHandsOverAndExits()
{
    const QString service = startSession();
    QVERIFY(!service.isEmpty());
    run(u"xdotool"_s, { u"mousemove"_s, u"700"_s, u"10"_s });

    const std::unique_ptr<QProcess> second = startTarnwick();
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    // The running one opened its popup; the panel still has exactly one item.
    QTRY_VERIFY_WITH_TIMEOUT(popupGeometry().has_value(), windowTimeoutMs);
    const QStringList items
        = TrayBus::property(m_client, watcherService, watcherPath, watcherService, u"RegisteredStatusNotifierItems"_s)
              .toStringList();
    QCOMPARE(items, QStringList { service });
    QCOMPARE(m_tarnwick->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestTrayApp)
#include "tray_tst_app.moc"
