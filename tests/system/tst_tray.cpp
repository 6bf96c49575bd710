// The built tarnwick on a desktop of its own: Xvfb, a private session bus, the test watcher as the panel's
// watcher and host, real listeners. Everything started here is stopped here.
#include "PopupWindowLookup.h"
#include "TestNetwork.h"
#include "TestScript.h"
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

#include <csignal>
#include <memory>
#include <optional>
#include <unistd.h>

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
    void qtOptionsStartTheTray();
    void activateOpensThePopupBelowThePointAndAClickOutsideClosesIt();
    void activateTwiceCloses();
    void escapeCloses();
    void popupOpenedWhileThePanelHoldsThePointerStillClosesOnAClickOutside();
    void clickOnThePanelClosesThePopupWithoutReachingThePanel();
    void menuShowsThePopupAndQuitEndsTheProcess();
    void popupFromTheMenuOutlivesTheShellTakingTheFocus_data();
    void popupFromTheMenuOutlivesTheShellTakingTheFocus();
    void iconInkFollowsThePanel_data();
    void iconInkFollowsThePanel();
    void fallbackUntilAWatcherAppears();
    void secondStartHandsOverAndExits();
    void iconComesWithTheFirstScansCount();
    void hungListingStillShowsTheIconAndQuitDoesNotWait();
    void slowKillLeavesTheInterfaceAnswering();
    void secondStartTakesOverFromAFrozenInstance();

private:
    // Tools that hang on demand, put in the place of the real lsof and kill for one tarnwick only (a private mount
    // namespace; needs root). A marker file in m_tools.path() makes each one hang: "hang-lsof", "hang-kill".
    bool prepareStuckTools();
    // With `refuseKernelList` the kernel's socket list is refused too, so the scans run the stand-in lsof.
    std::unique_ptr<QProcess> startTarnwickWithStuckTools(bool refuseKernelList = false);
    QString waitForItem(int timeoutMs = 10000);
    void setHang(const char *marker, bool on);
    // The centre of the Stop button of the one row shown in the popup: the only red on it.
    std::optional<QPoint> stopButtonCentre(const QRect &popup, const QString &keepAs = {});
    QTemporaryDir m_tools;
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
    QStringList m_toolPaths; // the real lsof and kill that the stand-ins cover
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
        ::kill(pid_t(m_tarnwick->processId()), SIGCONT); // a test may have left it stopped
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
    return SystemTest::popupGeometry(
        [this](const QString &program, const QStringList &args) { return run(program, args); });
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
        if (listener->readLine().trimmed() == QByteArray::number(port)) {
            listener->setProperty("port", QByteArray::number(port));
            return listener;
        }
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
    QCOMPARE(toolTip.first, u"Tarnwick "_s + two);
    QCOMPARE(toolTip.second, QString());

    first->kill();
    first->waitForFinished(5000);
    const QString one = u":%1"_s.arg(baseline + 1);
    QTRY_COMPARE_WITH_TIMEOUT(label(service), one, titleTimeoutMs);
    toolTip = toolTipTexts(TrayBus::property(m_client, service, u"/StatusNotifierItem"_s, itemInterface, u"ToolTip"_s));
    QCOMPARE(toolTip.first, u"Tarnwick "_s + one);
}

void TestTrayApp::qtOptionsStartTheTray()
{
    // Qt's own options go to the tray (a typo of ours is a usage error, see the command-line tests).
    const QString service = startSession({ u"-style"_s, u"fusion"_s, u"-qwindowtitle"_s, u"Tarnwick"_s });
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

    // The host opens the menu below the item just clicked; the entry is chosen lower down. The popup goes
    // below the item, as after a click on it, not below the entry.
    run(u"xdotool"_s, { u"mousemove"_s, u"500"_s, u"12"_s });
    const QVariant noData = QVariant::fromValue(QDBusVariant(QString()));
    call(service, u"/MenuBar"_s, menuInterface, u"Event"_s, { 0, u"opened"_s, noData, 0u });
    call(service, u"/MenuBar"_s, menuInterface, u"AboutToShow"_s, { 0 });
    run(u"xdotool"_s, { u"mousemove"_s, u"470"_s, u"48"_s });
    QCOMPARE(call(service, u"/MenuBar"_s, menuInterface, u"Event"_s, { entries.first().id, u"clicked"_s, noData, 0u })
                 .type(),
        QDBusMessage::ReplyMessage);
    QTRY_VERIFY_WITH_TIMEOUT(popupGeometry().has_value(), windowTimeoutMs);
    const QRect popup = *popupGeometry();
    QVERIFY2(qAbs(popup.center().x() - 500) <= 1, "the popup is not centred on the item");
    QVERIFY2(popup.top() > 12 && popup.top() < 48, "the popup is not just below the item");
    run(u"xdotool"_s, { u"key"_s, u"Escape"_s });
    QTRY_VERIFY_WITH_TIMEOUT(!popupGeometry().has_value(), windowTimeoutMs);

    call(service, u"/MenuBar"_s, menuInterface, u"Event"_s, { entries.last().id, u"clicked"_s, noData, 0u });
    QVERIFY(m_tarnwick->waitForFinished(10000));
    QCOMPARE(m_tarnwick->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_tarnwick->exitCode(), 0);
    // The item leaves the watcher with the process.
    QVERIFY(m_watcher->waitForLine(u"item-gone "_s + service));
}

void TestTrayApp::popupFromTheMenuOutlivesTheShellTakingTheFocus_data()
{
    QTest::addColumn<bool>("managed");
    // GNOME's shell: its menu closes after the entry was chosen and hands the focus to a window of its own.
    QTest::addRow("focus to the shell's own window") << false;
    // The user going to another application's window.
    QTest::addRow("focus to another application") << true;
}

void TestTrayApp::popupFromTheMenuOutlivesTheShellTakingTheFocus()
{
    QFETCH(bool, managed);
    XFocusTaker shell;
    QVERIFY(shell.start(m_display, managed));
    const QString service = startSession();
    QVERIFY(!service.isEmpty());
    const QList<MenuEntry> entries = menu(service);
    QVERIFY(!entries.isEmpty());

    run(u"xdotool"_s, { u"mousemove"_s, u"600"_s, u"14"_s });
    const QVariant noData = QVariant::fromValue(QDBusVariant(0));
    call(service, u"/MenuBar"_s, menuInterface, u"Event"_s, { 0, u"opened"_s, noData, 0u });
    call(service, u"/MenuBar"_s, menuInterface, u"Event"_s, { entries.first().id, u"clicked"_s, noData, 0u });
    QTRY_VERIFY_WITH_TIMEOUT(popupGeometry().has_value(), windowTimeoutMs);
    QTest::qWait(200);
    shell.takeFocus();

    if (managed) {
        QTRY_VERIFY_WITH_TIMEOUT(!popupGeometry().has_value(), windowTimeoutMs);
        QCOMPARE(shell.focus(), shell.window());
        return;
    }
    // The application lost the focus and takes it back; the popup stays, with the keyboard.
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < 1500) {
        QVERIFY2(popupGeometry().has_value(), "the popup closed when the shell took the focus");
        QTest::qWait(50);
    }
    QVERIFY(shell.focus() != shell.window());
    run(u"xdotool"_s, { u"key"_s, u"Escape"_s });
    QTRY_VERIFY_WITH_TIMEOUT(!popupGeometry().has_value(), windowTimeoutMs);
}

void TestTrayApp::iconInkFollowsThePanel_data()
{
    QTest::addColumn<quint32>("panel");
    QTest::addColumn<QString>("ink");
    // Debian's XFCE panel is dark whatever the colour scheme; the desktop here has none, so it reads as light.
    QTest::addRow("dark panel, light desktop") << quint32(0x353535) << u"light"_s;
    QTest::addRow("light panel") << quint32(0xf0f0f0) << u"dark"_s;
}

void TestTrayApp::iconInkFollowsThePanel()
{
    QFETCH(quint32, panel);
    QFETCH(QString, ink);
    XPanel bar;
    QVERIFY(bar.start(m_display, 1280, 28, panel, true));
    const QString service = startSession();
    QVERIFY(!service.isEmpty());
    auto iconName = [&] {
        return TrayBus::property(m_client, service, u"/StatusNotifierItem"_s, itemInterface, u"IconName"_s).toString();
    };
    // Symbolic, for hosts that recolour; the ink in its name and in the pixmaps for those that do not.
    QTRY_COMPARE_WITH_TIMEOUT(iconName(), u"tarnwick-network-%1-symbolic"_s.arg(ink), windowTimeoutMs);
    const QVariant pixmaps
        = TrayBus::property(m_client, service, u"/StatusNotifierItem"_s, itemInterface, u"IconPixmap"_s);
    const QDBusArgument argument = pixmaps.value<QDBusArgument>();
    argument.beginArray();
    int width = 0, height = 0;
    QByteArray bytes;
    argument.beginStructure();
    argument >> width >> height >> bytes;
    argument.endStructure();
    // The most opaque pixel's colour (ARGB, network order), against the panel's.
    int best = 0;
    for (int i = 0; i + 3 < bytes.size(); i += 4)
        if (quint8(bytes.at(i)) > quint8(bytes.at(best)))
            best = i;
    const QColor drawn(quint8(bytes.at(best + 1)), quint8(bytes.at(best + 2)), quint8(bytes.at(best + 3)));
    const QColor background = QColor::fromRgb(QRgb(panel));
    QVERIFY2(qAbs(drawn.lightness() - background.lightness()) > 150, qPrintable(drawn.name()));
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

// The first existing path of the scanner's fixed list for a tool, as the program resolves it.
static QString systemTool(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.canonicalFilePath();
    }
    return {};
}

bool TestTrayApp::prepareStuckTools()
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(u"unshare"_s).isEmpty())
        return false;
    const QString lsof = systemTool({ u"/usr/sbin/lsof"_s, u"/usr/bin/lsof"_s, u"/usr/sbin/lsof"_s, u"/bin/lsof"_s });
    const QString kill = systemTool({ u"/bin/kill"_s, u"/usr/bin/kill"_s, u"/usr/sbin/kill"_s, u"/sbin/kill"_s });
    if (lsof.isEmpty() || kill.isEmpty() || !m_tools.isValid())
        return false;
    const QString dir = m_tools.path();
    if (!QFile::exists(dir + u"/real-lsof"_s)
        && !(QFile::copy(lsof, dir + u"/real-lsof"_s) && QFile::copy(kill, dir + u"/real-kill"_s)))
        return false;
    const QByteArray d = dir.toUtf8();
    // exec, so the process the program started is the one that hangs (and the one its time limit kills). 30 s is
    // forever for the program, which gives up on a tool long before; the stand-ins still end by themselves should a
    // quitting program leave them behind.
    const bool written = !TestSupport::writeScript(dir, u"lsof"_s,
                             "if [ -e '" + d + "/hang-lsof' ]; then echo $$ >> '" + d
                                 + "/hung-pids'; exec sleep 30; fi\nexec '" + d + "/real-lsof' \"$@\"")
                              .isEmpty()
        && !TestSupport::writeScript(dir, u"kill"_s,
            "touch '" + d + "/kill-ran'\nif [ -e '" + d + "/hang-kill' ]; then exec sleep 30; fi\nexec '" + d
                + "/real-kill' \"$@\"")
                .isEmpty();
    m_toolPaths = { lsof, kill };
    return written;
}

std::unique_ptr<QProcess> TestTrayApp::startTarnwickWithStuckTools(bool refuseKernelList)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(appEnvironment());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    TestSupport::stopWithTest(*process);
    // unshare and sh exec what follows, so the process is tarnwick itself from the start of its main(). Where
    // the kernel gives pidfds a stop never runs the kill tool, so tarnwick runs as where it refuses them.
    const QString script
        = u"mount --bind \"$1/lsof\" \"$2\" && mount --bind \"$1/kill\" \"$3\" && shift 3 && exec \"$@\""_s;
    QStringList program { QStringLiteral(WITHOUT_PIDFDS_PATH), QStringLiteral(TARNWICK_PATH) };
    if (refuseKernelList)
        program.prepend(QStringLiteral(NO_NETLINK_PATH));
    process->start(u"unshare"_s,
        QStringList { u"--mount"_s, u"--propagation"_s, u"private"_s, u"sh"_s, u"-c"_s, script, u"sh"_s, m_tools.path(),
            m_toolPaths.at(0), m_toolPaths.at(1) }
            + program);
    process->waitForStarted();
    return process;
}

QString TestTrayApp::waitForItem(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const auto lines = m_watcher->lines();
        for (const QString &line : lines)
            if (line.startsWith(u"item "_s))
                return line.mid(5);
        QTest::qWait(20);
    }
    return {};
}

void TestTrayApp::setHang(const char *marker, bool on)
{
    const QString path = m_tools.filePath(QString::fromLatin1(marker));
    if (on) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QFile::remove(path);
    }
}

std::optional<QPoint> TestTrayApp::stopButtonCentre(const QRect &popup, const QString &keepAs)
{
    const QString shot = keepAs.isEmpty() ? m_tools.filePath(u"popup.png"_s) : keepAs;
    run(u"import"_s,
        { u"-window"_s, u"root"_s, u"-crop"_s,
            u"%1x%2+%3+%4"_s.arg(popup.width()).arg(popup.height()).arg(popup.x()).arg(popup.y()), u"+repage"_s,
            shot });
    const QImage image(shot);
    QRect red;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 110 && c.blue() < 110)
                red |= QRect(x, y, 1, 1);
        }
    if (red.isEmpty() || red.width() > 120 || red.height() > 60)
        return std::nullopt;
    return popup.topLeft() + red.center();
}

void TestTrayApp::iconComesWithTheFirstScansCount()
{
    // The first scan runs off the main thread; the icon waits for it (up to a limit), so it does not come up as
    // ":0" first. Other servers on the machine may add to the count, never take from it.
    for (int i = 0; i < 2; ++i) {
        std::shared_ptr<QProcess> listener(startDevListener());
        QVERIFY(listener);
        m_listeners << listener;
    }
    const QString service = startSession();
    QVERIFY(!service.isEmpty());
    const QString first = label(service);
    QVERIFY2(first.startsWith(u':') && first.mid(1).toInt() >= 2, qPrintable(first));
}

void TestTrayApp::hungListingStillShowsTheIconAndQuitDoesNotWait()
{
    if (!prepareStuckTools())
        QSKIP("needs root, unshare and the system's lsof and kill to put stand-ins in their place");
    // An lsof that never returns, as on a dead network mount, where the kernel's socket list cannot be read and the
    // scans turn to lsof: the icon still comes, without a count, and Quit ends the process although the scans are
    // still waiting.
    setHang("hang-lsof", true);
    m_watcher = std::make_unique<WatcherProcess>(QStringLiteral(WATCHER_PATH));
    QVERIFY(m_watcher->start(m_bus.address(), true));
    m_tarnwick = startTarnwickWithStuckTools(true);
    const QString service = waitForItem();
    QVERIFY2(!service.isEmpty(), "no icon while the first scan hangs");
    QCOMPARE(label(service), u":0"_s);

    const QList<MenuEntry> entries = menu(service);
    QVERIFY(!entries.isEmpty());
    const QVariant noData = QVariant::fromValue(QDBusVariant(QString()));
    call(service, u"/MenuBar"_s, menuInterface, u"Event"_s, { entries.last().id, u"clicked"_s, noData, 0u });
    QVERIFY2(m_tarnwick->waitForFinished(5000), "Quit waited for the hung scans");
    QCOMPARE(m_tarnwick->exitCode(), 0);
    // And the hung tool went with it.
    QFile hung(m_tools.filePath(u"hung-pids"_s));
    QVERIFY(hung.open(QIODevice::ReadOnly));
    const QList<QByteArray> pids = hung.readAll().split('\n');
    hung.close();
    QVERIFY(pids.size() > 1);
    // Gone, or dead and waiting for whoever adopted it to reap it.
    const auto ended = [](const QByteArray &pid) {
        QFile stat(u"/proc/%1/stat"_s.arg(QString::fromLatin1(pid)));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close < 0 || line.mid(close + 2, 1) == "Z";
    };
    for (const QByteArray &pid : pids)
        if (!pid.isEmpty())
            QTRY_VERIFY2_WITH_TIMEOUT(ended(pid), pid.constData(), 5000);
    QFile::remove(m_tools.filePath(u"hung-pids"_s));

    // The name is free again: the next start is the running instance at once, not a second one beside a stale owner.
    m_watcher->stop();
    QVERIFY(m_watcher->start(m_bus.address(), true));
    m_tarnwick = startTarnwickWithStuckTools(true);
    QVERIFY(!waitForItem().isEmpty());
    QCOMPARE(m_tarnwick->state(), QProcess::Running);
    setHang("hang-lsof", false);
}

void TestTrayApp::slowKillLeavesTheInterfaceAnswering()
{
    if (!prepareStuckTools())
        QSKIP("needs root, unshare and the system's lsof and kill to put stand-ins in their place");
    std::shared_ptr<QProcess> listener(startDevListener());
    QVERIFY(listener);
    m_listeners << listener;
    const QString port = QString::fromUtf8(listener->property("port").toByteArray());
    m_watcher = std::make_unique<WatcherProcess>(QStringLiteral(WATCHER_PATH));
    QVERIFY(m_watcher->start(m_bus.address(), true));
    m_tarnwick = startTarnwickWithStuckTools();
    const QString service = waitForItem();
    QVERIFY(!service.isEmpty());

    // The popup with only the listener's row: typing goes to the search field.
    run(u"xdotool"_s, { u"mousemove"_s, u"640"_s, u"12"_s });
    call(service, u"/StatusNotifierItem"_s, itemInterface, u"Activate"_s, { 640, 12 });
    QTRY_VERIFY_WITH_TIMEOUT(popupGeometry().has_value(), windowTimeoutMs);
    run(u"xdotool"_s, { u"type"_s, port });
    std::optional<QPoint> stop;
    QTRY_VERIFY_WITH_TIMEOUT((stop = stopButtonCentre(*popupGeometry())).has_value(), titleTimeoutMs);

    // A kill that does not return: the stop waits on a worker thread while the popup still takes keys and the item
    // still answers the panel.
    setHang("hang-kill", true);
    QFile::remove(m_tools.filePath(u"kill-ran"_s));
    run(u"xdotool"_s, { u"mousemove"_s, QString::number(stop->x()), QString::number(stop->y()), u"click"_s, u"1"_s });
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_tools.filePath(u"kill-ran"_s)), titleTimeoutMs);
    // The row shows the stop under way: its button's plate is no longer the plain red of Stop. Kept for people to
    // look at.
    QTest::qWait(300);
    QVERIFY(!stopButtonCentre(*popupGeometry(), QStringLiteral(SCREENSHOT_DIR) + u"/tray-stopping.png"_s));
    // The first Escape empties the search field that the port was typed into, the second closes the popup.
    run(u"xdotool"_s, { u"key"_s, u"Escape"_s });
    run(u"xdotool"_s, { u"key"_s, u"Escape"_s });
    // Well inside the kill's own time limit (5 s), after which a blocked interface would come back.
    QTRY_VERIFY_WITH_TIMEOUT(!popupGeometry().has_value(), 3000);
    QCOMPARE(label(service).left(1), u":"_s);

    call(service, u"/MenuBar"_s, menuInterface, u"Event"_s,
        { menu(service).last().id, u"clicked"_s, QVariant::fromValue(QDBusVariant(QString())), 0u });
    QVERIFY2(m_tarnwick->waitForFinished(5000), "Quit waited for the hung kill");
    QCOMPARE(m_tarnwick->exitCode(), 0);
    QCOMPARE(listener->state(), QProcess::Running);
    setHang("hang-kill", false);
}

void TestTrayApp::secondStartTakesOverFromAFrozenInstance()
{
    const QString first = startSession();
    QVERIFY(!first.isEmpty());
    // A stopped process cannot answer the next start's Activate; the next start takes the name and runs.
    const qint64 frozen = m_tarnwick->processId();
    QCOMPARE(::kill(pid_t(frozen), SIGSTOP), 0);
    std::unique_ptr<QProcess> second = startTarnwick();
    const auto secondItem = [&] {
        const QStringList lines = m_watcher->lines();
        return std::any_of(lines.cbegin(), lines.cend(),
            [&](const QString &line) { return line.startsWith(u"item "_s) && line != u"item "_s + first; });
    };
    QTRY_VERIFY2_WITH_TIMEOUT(secondItem(), "the second start did not take over", 15000);
    QCOMPARE(second->state(), QProcess::Running);

    // Woken again, the first one hears that the name is gone and quits: one icon.
    QCOMPARE(::kill(pid_t(frozen), SIGCONT), 0);
    QVERIFY2(m_tarnwick->waitForFinished(10000), "the replaced instance kept running");
    QCOMPARE(m_tarnwick->exitCode(), 0);
    m_tarnwick = std::move(second);
}

QTEST_GUILESS_MAIN(TestTrayApp)
#include "tst_tray.moc"
