// The status item, its menu and the popover host over a real private session bus, with the test watcher as a
// separate process (as a panel would be).
#include "tray_support.h"

#include "VantreDBusMenu.h"
#include "VantreDBusMenuTypes.h"
#include "VantreEnvironment.h"
#include "VantrePopoverHost.h"
#include "VantrePopupPlacement.h"
#include "VantreStatusNotifierItem.h"
#include "VantreStatusNotifierItemTypes.h"
#include "VantreTrayFallback.h"

#include <QApplication>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <climits>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
// Drives the tray item, its menu and its popup as a panel would, by D-Bus calls from a client
// connection, and compares the replies with the state of the C++ objects. initTestCase() starts
// the private bus and points the environment at it before any host is built. Tests then create a
// host with makeHost() and, where a panel matters, start a watcher process, which cleanup() ends.
// Much of the tested work is deferred to the event loop, so the QTRY checks and spy waits are what
// lets it happen.
const QString itemInterface = u"org.kde.StatusNotifierItem"_s;
const QString itemPath = u"/StatusNotifierItem"_s;
const QString menuInterface = u"com.canonical.dbusmenu"_s;
} // namespace

// QDBusConnection::connect() needs a receiver with a real slot, found by its signature, so a
// lambda will not do. Both lists grow together: entry i of each belongs to the same signal.
class LabelRecorder : public QObject {
    Q_OBJECT

public:
    QStringList labels;
    QStringList guides;

public Q_SLOTS:
    void newLabel(const QString &label, const QString &guide)
    {
        labels.append(label);
        guides.append(guide);
    }
};

// The bus, the client connection and the QML engine serve all tests, while the watcher is replaced
// per test. Members are destroyed in reverse order of declaration, so the bus object, declared
// first, outlives everything that talks to it.
class TestStatusItem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void pixmapIsBigEndianArgb();
    void registersAndPublishesProperties();
    void titleRules_data();
    void titleRules();
    void titleFromAnotherThreadArrivesOnTheHostThread();
    void watcherStartedLaterGetsTheItem();
    void restartedWatcherGetsTheItemAgain();
    void hostThatRegistersLaterGetsTheItem_data();
    void hostThatRegistersLaterGetsTheItem();
    void menuLayoutAndEvents();
    void activateReportsThePointAndTogglesThePopup();
    void activationTokensAreChecked_data();
    void activationTokensAreChecked();
    void extremeCoordinatesAreClamped_data();
    void extremeCoordinatesAreClamped();
    void popupKeepsItsSizeWhateverTheContentAsks();
    void escapeClosesAndRecentOutsideCloseIsNotReopened();

private:
    // Builds a host on the private bus with fixed symbol, name, size and menu, so a test varies
    // just the title and the open callback. The caller owns the host and has to keep whatever
    // onOpen captures alive as long as it.
    std::unique_ptr<VantrePopoverHost> makeHost(const std::optional<QString> &title, std::function<void()> onOpen = {});
    QQuickItem *makeContent(qreal implicitHeight);
    // A fresh watcher on the private bus, with or without a panel (host) registered beside it.
    bool startWatcher(bool withHost)
    {
        // The new object is made before the old one is destroyed, and the process is launched only
        // by start() below.
        m_watcher = std::make_unique<WatcherProcess>(QStringLiteral(WATCHER_PATH));
        return m_watcher->start(m_bus.address(), withHost);
    }
    // Reads through the bus instead of the C++ getters, so the checks see the value and type that
    // a panel would receive.
    QVariant itemProperty(const QString &service, const QString &name)
    {
        return TrayBus::property(m_client, service, itemPath, itemInterface, name);
    }

    TestSupport::SessionBus m_bus;
    QTemporaryDir m_runtime;
    // QDBusConnection has no default constructor. This one is a disconnected placeholder until
    // initTestCase() assigns the real connection.
    QDBusConnection m_client { QString() };
    std::unique_ptr<WatcherProcess> m_watcher;
    QQmlEngine m_engine;
};

void TestStatusItem::initTestCase()
{
    // Has to come first: the address used below for the environment and the client exists only
    // once the daemon runs.
    QVERIFY2(m_bus.start(), "dbus-daemon did not start");
    // Anything that reaches for the session bus (Qt's own tray code, settings readers) lands on ours.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
    // Icon files for hosts go below the runtime directory; keep them in ours.
    QVERIFY(m_runtime.isValid());
    // The directory is created by m_runtime and removed with it, so icon files written there do
    // not outlast the test run.
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    // A named connection of its own gives the client a unique bus name apart from those of the
    // items it talks to.
    m_client = QDBusConnection::connectToBus(m_bus.address(), u"test-client"_s);
    QVERIFY(m_client.isConnected());
    // QtDBus can marshal custom structures only when their types are registered, so this precedes
    // any exchange of pixmaps, tooltips or menu layouts.
    VantreSniTypes::registerTypes();
    VantreDBusMenuTypes::registerTypes();
}

void TestStatusItem::cleanup()
{
    // Runs after every test function and data row, also after a failed one. Tests that begin
    // without a watcher rely on this to find the bus empty of one.
    m_watcher.reset();
}

std::unique_ptr<VantrePopoverHost> TestStatusItem::makeHost(
    const std::optional<QString> &title, std::function<void()> onOpen)
{
    VantrePopoverHostOptions options;
    options.busAddress = m_bus.address();
    options.appId = u"vantretest"_s;
    auto host = std::make_unique<VantrePopoverHost>(
        title, u"network"_s, u"Tarnwick"_s, QSizeF(364, 420), makeContent(300), std::move(onOpen), options);
    // The empty middle entry is a separator; menuLayoutAndEvents() checks that such an entry is
    // published with that type.
    host->setMenuItems({ { u"Show Ports"_s, {} }, {}, { u"Quit Tarnwick"_s, {} } });
    return host;
}

QQuickItem *TestStatusItem::makeContent(qreal implicitHeight)
{
    QQmlComponent component(&m_engine);
    // The height is pasted into the QML source, so 300 yields an Item whose implicitHeight is 300.
    component.setData(
        QStringLiteral("import QtQuick\nItem { implicitHeight: %1 }").arg(implicitHeight).toUtf8(), QUrl());
    // create() hands the new object to the caller, and it does not need the component afterwards.
    // The engine, however, must stay alive, which is why it is a member.
    auto *item = qobject_cast<QQuickItem *>(component.create());
    Q_ASSERT(item);
    return item;
}

void TestStatusItem::pixmapIsBigEndianArgb()
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0x10, 0x20, 0x30, 0x80));
    image.setPixel(1, 0, qRgba(0xff, 0x00, 0x7f, 0xff));
    const VantreSniPixmap pixmap = VantreSniPixmap::fromImage(image);
    QCOMPARE(pixmap.width, 2);
    QCOMPARE(pixmap.height, 1);
    // Each pixel is alpha, red, green, blue whatever the machine's byte order: 80 10 20 30 for the
    // first, ff ff 00 7f for the second. Copying the image's memory on a little-endian machine
    // would give 30 20 10 80 first.
    QCOMPARE(pixmap.bytes, QByteArray::fromHex("80102030ffff007f"));
    QCOMPARE(pixmap.toImage().pixel(0, 0), image.pixel(0, 0));
    // Premultiplied input is unpremultiplied on the way out.
    QImage premultiplied(1, 1, QImage::Format_ARGB32_Premultiplied);
    // Red ff at alpha 80 is stored as 80 when premultiplied. The published pair must be alpha 80
    // and red ff again; without the conversion it would be 80 80.
    premultiplied.fill(qPremultiply(qRgba(0xff, 0, 0, 0x80)));
    QCOMPARE(VantreSniPixmap::fromImage(premultiplied).bytes.left(2), QByteArray::fromHex("80ff"));
}

void TestStatusItem::registersAndPublishesProperties()
{
    QVERIFY(startWatcher(true));
    auto host = makeHost(u" :3"_s);
    VantreStatusNotifierItem *item = host->statusItem();
    const QString service = item->serviceName();
    // Only the prefix with the process id is compared; the tail after the last dash is left open.
    QVERIFY(service.startsWith(u"org.kde.StatusNotifierItem-%1-"_s.arg(QCoreApplication::applicationPid())));

    // Wait for the watcher's side first, then for the item's own view of it, which changes only
    // once this process has handled the messages.
    QVERIFY(m_watcher->waitForItem(service));
    QTRY_VERIFY(item->isHosted());
    QVERIFY(!host->fallback()->isVisible());
    const QStringList registered = TrayBus::property(m_client, u"org.kde.StatusNotifierWatcher"_s,
        u"/StatusNotifierWatcher"_s, u"org.kde.StatusNotifierWatcher"_s, u"RegisteredStatusNotifierItems"_s)
                                       .toStringList();
    // Comparing the whole list also catches an item that was registered twice.
    QCOMPARE(registered, QStringList { service });

    QCOMPARE(itemProperty(service, u"Category"_s).toString(), u"ApplicationStatus"_s);
    QCOMPARE(itemProperty(service, u"Id"_s).toString(), u"vantretest"_s);
    QCOMPARE(itemProperty(service, u"Title"_s).toString(), u"Tarnwick"_s);
    QCOMPARE(itemProperty(service, u"Status"_s).toString(), u"Active"_s);
    QCOMPARE(itemProperty(service, u"ItemIsMenu"_s).toBool(), false);
    QCOMPARE(TrayBus::demarshal<QDBusObjectPath>(itemProperty(service, u"Menu"_s)).path(), u"/MenuBar"_s);
    // The constructor's title keeps its space on the button; the label drops it, hosts add their own gap.
    QCOMPARE(host->buttonTitle(), u" :3"_s);
    QCOMPARE(itemProperty(service, u"XAyatanaLabel"_s).toString(), u":3"_s);
    QCOMPARE(itemProperty(service, u"XAyatanaLabelGuide"_s).toString(), u":3"_s);

    const auto toolTip = TrayBus::demarshal<VantreSniToolTip>(itemProperty(service, u"ToolTip"_s));
    QCOMPARE(toolTip.title, u"Tarnwick :3"_s);
    QCOMPARE(toolTip.description, QString());

    const auto pixmaps = TrayBus::demarshal<QList<VantreSniPixmap>>(itemProperty(service, u"IconPixmap"_s));
    QList<int> sizes;
    for (const VantreSniPixmap &pixmap : pixmaps) {
        QCOMPARE(pixmap.width, pixmap.height);
        // Four bytes per pixel with no padding between rows, so a 16 by 16 icon has 1024 bytes.
        // The cast gives both sides of QCOMPARE the same type.
        QCOMPARE(pixmap.bytes.size(), qsizetype(pixmap.width) * pixmap.height * 4);
        const QImage image = pixmap.toImage();
        // Counts the pixels that are not fully transparent. For the 16 pixel icon the count must
        // lie between 17 and 255: a blank image gives 0 and a solid square 256, and both are
        // refused.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        QVERIFY2(inked > image.width() && inked < image.width() * image.height(), "the glyph is missing");
        sizes.append(pixmap.width);
    }
    // The order counts as well as the sizes. The outer parentheses keep the preprocessor from
    // splitting the braced list at its commas.
    QCOMPARE(sizes, (QList<int> { 16, 22, 24, 32, 48, 64 }));

    // Hosts that load icons by name find a symbolic SVG of that name in the theme path, unthemed and in hicolor:
    // outlines only, so GTK's recolouring (which forces the fill) and KDE's colour-scheme class both apply.
    const QString iconName = itemProperty(service, u"IconName"_s).toString();
    const QString themePath = itemProperty(service, u"IconThemePath"_s).toString();
    QVERIFY(iconName.startsWith(u"vantretest-network-"_s));
    QVERIFY(iconName.endsWith(u"-symbolic"_s));
    // The first path serves hosts that look straight in the theme directory, the second those that
    // follow the icon theme layout; both files must exist with the same properties.
    for (const QString &path :
        { themePath + u'/' + iconName + u".svg"_s, themePath + u"/hicolor/scalable/apps/"_s + iconName + u".svg"_s }) {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray svg = file.readAll();
        QVERIFY(svg.contains("class=\"ColorScheme-Text\""));
        QVERIFY(!svg.contains("stroke"));
    }
}

void TestStatusItem::titleRules_data()
{
    QTest::addColumn<std::optional<QString>>("initial");
    // Says whether setTitle() is called at all. It needs its own column because an absent title is
    // also a valid argument, so an empty next cannot mean "no call".
    QTest::addColumn<bool>("update");
    QTest::addColumn<std::optional<QString>>("next");
    QTest::addColumn<QString>("buttonTitle");
    QTest::addColumn<bool>("showsTitle");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("toolTip");

    using Opt = std::optional<QString>;
    QTest::addRow("constructor title kept as given")
        << Opt(u" :3"_s) << false << Opt() << u" :3"_s << true << u":3"_s << u"Tarnwick :3"_s;
    QTest::addRow("constructor empty title still leads")
        << Opt(u""_s) << false << Opt() << u""_s << true << u""_s << u"Tarnwick"_s;
    QTest::addRow("constructor without title") << Opt() << false << Opt() << u""_s << false << u""_s << u"Tarnwick"_s;
    // The two values differ by the gap: setting ":3" gives the button " :3", while the label drops
    // the leading space again.
    QTest::addRow("set text gains one space")
        << Opt() << true << Opt(u":3"_s) << u" :3"_s << true << u":3"_s << u"Tarnwick :3"_s;
    QTest::addRow("set empty text shows the symbol alone")
        << Opt(u" :3"_s) << true << Opt(u""_s) << u""_s << false << u""_s << u"Tarnwick"_s;
    QTest::addRow("set no text shows the symbol alone")
        << Opt(u" :3"_s) << true << Opt() << u""_s << false << u""_s << u"Tarnwick"_s;
}

void TestStatusItem::titleRules()
{
    QFETCH(std::optional<QString>, initial);
    QFETCH(bool, update);
    QFETCH(std::optional<QString>, next);
    QFETCH(QString, buttonTitle);
    QFETCH(bool, showsTitle);
    QFETCH(QString, label);
    QFETCH(QString, toolTip);

    auto host = makeHost(initial);
    const QString service = host->statusItem()->serviceName();
    if (update) {
        const QString before = host->buttonTitle();
        // The spy is in place before setTitle(), so the change cannot be missed once the event
        // loop starts running.
        QSignalSpy changed(host.get(), &VantrePopoverHost::titleChanged);
        host->setTitle(next);
        // Deferred: nothing changes until the event loop runs.
        QCOMPARE(host->buttonTitle(), before);
        // Runs the event loop until the signal comes and fails after two seconds without it, so
        // the checks below see the new title.
        QVERIFY(changed.wait(2000));
    }
    QCOMPARE(host->buttonTitle(), buttonTitle);
    QCOMPARE(host->showsTitle(), showsTitle);
    QCOMPARE(itemProperty(service, u"XAyatanaLabel"_s).toString(), label);
    // Hosts without a label show the tooltip's title alone; the fallback tray shows the same text.
    const auto published = TrayBus::demarshal<VantreSniToolTip>(itemProperty(service, u"ToolTip"_s));
    QCOMPARE(published.title, toolTip);
    QCOMPARE(published.description, QString());
    // Compared with the same column as the published tooltip, so the two texts cannot drift apart.
    QCOMPARE(host->fallback()->toolTip(), toolTip);
}

void TestStatusItem::titleFromAnotherThreadArrivesOnTheHostThread()
{
    auto host = makeHost(u" :0"_s);
    const QString service = host->statusItem()->serviceName();
    // Hosts learn of label changes from the signal; listen as one would.
    LabelRecorder recorder;
    // The slot is looked up by its written signature, so it must match the signal's two strings.
    // Subscribing before the worker starts keeps the one expected signal from being lost.
    QVERIFY(m_client.connect(
        service, itemPath, itemInterface, u"XAyatanaNewLabel"_s, &recorder, SLOT(newLabel(QString, QString))));
    QThread *changedOn = nullptr;
    connect(host.get(), &VantrePopoverHost::titleChanged, this, [&] { changedOn = QThread::currentThread(); });

    std::unique_ptr<QThread> worker(QThread::create([&host] { host->setTitle(u":7"_s); }));
    worker->start();
    // This thread is blocked here and runs no events, so setTitle() must return without waiting
    // for the host's thread. If it did wait, the worker would not finish and this would fail after
    // five seconds.
    QVERIFY(worker->wait(5000));
    QTRY_COMPARE(host->buttonTitle(), u" :7"_s);
    QCOMPARE(changedOn, QThread::currentThread());
    // Exactly one signal is expected for one change; a repeated announcement would make the list
    // longer and fail.
    QTRY_COMPARE(recorder.labels, (QStringList { u":7"_s }));
    QCOMPARE(recorder.guides, (QStringList { u":7"_s }));
    QCOMPARE(itemProperty(service, u"XAyatanaLabel"_s).toString(), u":7"_s);
}

void TestStatusItem::watcherStartedLaterGetsTheItem()
{
    auto host = makeHost(u" :1"_s);
    VantreStatusNotifierItem *item = host->statusItem();
    // No watcher yet: the first attempt settles as "not hosted" and the fallback stands in.
    QSignalSpy hosted(item, &VantreStatusNotifierItem::hostedChanged);
    QVERIFY(hosted.wait(2000));
    QCOMPARE(hosted.takeFirst().at(0).toBool(), false);
    QVERIFY(host->fallback()->exists());

    QVERIFY(startWatcher(true));
    // The item was created before the watcher, so it has to notice the new name on the bus and
    // register without any help from the test.
    QVERIFY(m_watcher->waitForItem(item->serviceName()));
    QTRY_VERIFY(item->isHosted());
    QVERIFY(!host->fallback()->isVisible());
}

void TestStatusItem::restartedWatcherGetsTheItemAgain()
{
    QVERIFY(startWatcher(true));
    auto host = makeHost(u" :1"_s);
    VantreStatusNotifierItem *item = host->statusItem();
    QVERIFY(m_watcher->waitForItem(item->serviceName()));
    QTRY_VERIFY(item->isHosted());

    m_watcher->stop();
    // Nothing tells the item directly that the watcher is gone; it must give up its hosted state
    // on its own while the event loop runs.
    QTRY_VERIFY(!item->isHosted());
    QVERIFY(host->fallback()->exists());

    // The new watcher holds its name a moment before it answers, as a restarted kded does.
    m_watcher = std::make_unique<WatcherProcess>(QStringLiteral(WATCHER_PATH));
    QVERIFY(m_watcher->start(m_bus.address(), true, 300));
    QVERIFY(m_watcher->waitForItem(item->serviceName()));
    QTRY_VERIFY(item->isHosted());
    QVERIFY(!host->fallback()->isVisible());
}

void TestStatusItem::hostThatRegistersLaterGetsTheItem_data()
{
    QTest::addColumn<int>("claimFirstMs");
    // With -1 the watcher has no phase in which it owns the name but does not answer; 500 makes
    // that phase half a second long.
    QTest::addRow("watcher answers from the start") << -1;
    // As kded and standalone watchers do: the first registration is refused with UnknownObject.
    QTest::addRow("watcher takes its name before it answers") << 500;
}

void TestStatusItem::hostThatRegistersLaterGetsTheItem()
{
    QFETCH(int, claimFirstMs);
    // The application first, then the watcher, then the panel's host a second later.
    auto host = makeHost(u" :1"_s);
    VantreStatusNotifierItem *item = host->statusItem();
    QSignalSpy hosted(item, &VantreStatusNotifierItem::hostedChanged);
    QVERIFY(hosted.wait(2000));
    QVERIFY(host->fallback()->exists());

    m_watcher = std::make_unique<WatcherProcess>(QStringLiteral(WATCHER_PATH));
    QVERIFY(m_watcher->start(m_bus.address(), false, claimFirstMs));
    // In the row with the 500 ms delay the first registration fails, so this wait succeeds only if
    // the item tries again.
    QVERIFY(m_watcher->waitForItem(item->serviceName()));
    // Being registered and being hosted are separate states: the first needs a watcher, the second
    // also a panel that draws the item.
    QTRY_VERIFY(item->isRegistered());
    // Registered, but no panel draws it.
    QVERIFY(!item->isHosted());
    QVERIFY(host->fallback()->isVisible());

    QTest::qWait(1000);
    // The test client plays the panel here by registering its own unique name as a host. The item
    // is already registered, so its state must change because of this alone.
    const QDBusMessage reply = TrayBus::call(m_client, u"org.kde.StatusNotifierWatcher"_s, u"/StatusNotifierWatcher"_s,
        u"org.kde.StatusNotifierWatcher"_s, u"RegisterStatusNotifierHost"_s, { m_client.baseService() });
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY(item->isHosted());
    QVERIFY(!host->fallback()->isVisible());
    const QStringList registered = TrayBus::property(m_client, u"org.kde.StatusNotifierWatcher"_s,
        u"/StatusNotifierWatcher"_s, u"org.kde.StatusNotifierWatcher"_s, u"RegisteredStatusNotifierItems"_s)
                                       .toStringList();
    // The late host must not lead to a second registration of the same item.
    QCOMPARE(registered, QStringList { item->serviceName() });
}

void TestStatusItem::menuLayoutAndEvents()
{
    VantreDBusMenu menu;
    int shows = 0;
    int quits = 0;
    // Ids follow the position, starting at 1: Show Ports is 1, the separator 2 and Quit_Now 3. Id
    // 0 is the root that holds them, and the calls below rely on these numbers.
    menu.setItems({ { u"Show Ports"_s, [&] { ++shows; } }, {}, { u"Quit_Now"_s, [&] { ++quits; }, true } });
    // The menu is exported without a host, on a connection of its own, so it is addressed by that
    // connection's unique name.
    QDBusConnection itemBus = QDBusConnection::connectToBus(m_bus.address(), u"menu-owner"_s);
    QVERIFY(menu.exportOn(itemBus));
    const QString service = itemBus.baseService();
    auto menuCall = [&](const QString &method, const QVariantList &args) {
        return TrayBus::call(m_client, service, u"/MenuBar"_s, menuInterface, method, args);
    };

    // The arguments are the parent id, the depth and the property filter. Depth -1 means all
    // levels, and an empty filter means every property.
    QDBusMessage reply = menuCall(u"GetLayout"_s, { 0, -1, QStringList() });
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // An unsigned revision, followed by one node made of its id, a property map and a list of
    // children wrapped as variants.
    QCOMPARE(reply.signature(), u"u(ia{sv}av)"_s);
    QCOMPARE(reply.arguments().at(0).toUInt(), menu.revision());
    const auto layout = TrayBus::demarshal<VantreDBusMenuLayoutItem>(reply.arguments().at(1));
    QCOMPARE(layout.id, 0);
    QCOMPARE(layout.properties.value(u"children-display"_s).toString(), u"submenu"_s);
    QCOMPARE(layout.children.size(), 3);
    QCOMPARE(layout.children.at(0).properties.value(u"label"_s).toString(), u"Show Ports"_s);
    QCOMPARE(layout.children.at(1).properties.value(u"type"_s).toString(), u"separator"_s);
    // Underscores are mnemonic markers in dbusmenu; a literal one is doubled.
    QCOMPARE(layout.children.at(2).properties.value(u"label"_s).toString(), u"Quit__Now"_s);

    // Depth 0 is the node alone; the property filter keeps only what was asked.
    reply = menuCall(u"GetLayout"_s, { 0, 0, QStringList { u"label"_s } });
    QVERIFY(TrayBus::demarshal<VantreDBusMenuLayoutItem>(reply.arguments().at(1)).children.isEmpty());
    reply = menuCall(u"GetLayout"_s, { 1, -1, QStringList { u"enabled"_s } });
    const auto node = TrayBus::demarshal<VantreDBusMenuLayoutItem>(reply.arguments().at(1));
    QCOMPARE(node.properties.keys(), QStringList { u"enabled"_s });

    // An id that does not exist is answered with a D-Bus error, not with an empty node.
    QCOMPARE(menuCall(u"GetLayout"_s, { 42, -1, QStringList() }).type(), QDBusMessage::ErrorMessage);
    QCOMPARE(menuCall(u"GetProperty"_s, { 1, u"label"_s }).arguments().at(0).value<QDBusVariant>().variant().toString(),
        u"Show Ports"_s);
    // Unlike GetLayout, a group request skips unknown ids: of 1, 3 and 7 only the first two come
    // back, so index 1 holds id 3.
    reply = menuCall(
        u"GetGroupProperties"_s, { QVariant::fromValue(QList<int> { 1, 3, 7 }), QStringList { u"label"_s } });
    QCOMPARE(reply.signature(), u"a(ia{sv})"_s);
    const auto group = TrayBus::demarshal<VantreDBusMenuItemList>(reply.arguments().at(0));
    QCOMPARE(group.size(), 2);
    QCOMPARE(group.at(1).id, 3);
    QCOMPARE(group.at(1).properties.value(u"label"_s).toString(), u"Quit__Now"_s);
    // Opening is reported, whichever way the host says it; the popup is placed from it.
    QSignalSpy opened(&menu, &VantreDBusMenu::aboutToShow);
    // False tells the host that the layout it already has is still good.
    QCOMPARE(menuCall(u"AboutToShow"_s, { 0 }).arguments().at(0).toBool(), false);
    menuCall(u"Event"_s, { 0, u"opened"_s, QVariant::fromValue(QDBusVariant(0)), 0u });
    menuCall(u"AboutToShow"_s, { 1 });
    // libdbusmenu asks for groups.
    menuCall(u"AboutToShowGroup"_s, { QVariant::fromValue(QList<int> { 0 }) });
    // Four calls went out but three count: AboutToShow, the opened event and the group call each
    // named the root, while AboutToShow for entry 1 opens no menu.
    QCOMPARE(opened.size(), 3);
    QCOMPARE(TrayBus::property(m_client, service, u"/MenuBar"_s, menuInterface, u"Version"_s).toUInt(), 3u);
    QCOMPARE(TrayBus::property(m_client, service, u"/MenuBar"_s, menuInterface, u"Status"_s).toString(), u"normal"_s);

    // Hosts send "opened"/"hovered" too; only "clicked" acts, and only after the reply went out.
    menuCall(u"Event"_s, { 1, u"hovered"_s, QVariant::fromValue(QDBusVariant(0)), 0u });
    reply = menuCall(u"Event"_s, { 1, u"clicked"_s, QVariant::fromValue(QDBusVariant(0)), 0u });
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // The callback runs after the reply, so the count may still be 0 here and has to be waited
    // for.
    QTRY_COMPARE(shows, 1);
    QCOMPARE(quits, 0);
    // Clicking the separator runs nothing, as the unchanged count of shows confirms further down.
    menuCall(u"Event"_s, { 2, u"clicked"_s, QVariant::fromValue(QDBusVariant(0)), 0u });
    QCOMPARE(menuCall(u"Event"_s, { 9, u"clicked"_s, QVariant::fromValue(QDBusVariant(0)), 0u }).type(),
        QDBusMessage::ErrorMessage);

    // One valid and one unknown id in a single call. The reply lists the ids that were not found,
    // here 8, and entry 3 is still carried out.
    VantreDBusMenuEventList events { { 3, u"clicked"_s, QDBusVariant(0), 0 }, { 8, u"clicked"_s, QDBusVariant(0), 0 } };
    reply = menuCall(u"EventGroup"_s, { QVariant::fromValue(events) });
    QCOMPARE(TrayBus::demarshal<QList<int>>(reply.arguments().at(0)), QList<int> { 8 });
    QTRY_COMPARE(quits, 1);
    QCOMPARE(shows, 1);

    // A new set of entries is announced with a new revision.
    const quint32 before = menu.revision();
    menu.setItems({ { u"Only"_s, {} } });
    // Only growth is required, not a step of exactly one; hosts compare revisions to see that
    // their layout is out of date.
    QVERIFY(menu.revision() > before);
    reply = menuCall(u"GetLayout"_s, { 0, -1, QStringList() });
    QCOMPARE(TrayBus::demarshal<VantreDBusMenuLayoutItem>(reply.arguments().at(1)).children.size(), 1);
    QDBusConnection::disconnectFromBus(u"menu-owner"_s);
}

void TestStatusItem::activateReportsThePointAndTogglesThePopup()
{
    int opens = 0;
    // Starts as true so that the later check fails if the open callback never runs.
    bool shownDuringOpen = true;
    // Declared before it is assigned because the callback captures it by reference. The callback
    // first runs on Activate, when the pointer is already filled.
    std::unique_ptr<VantrePopoverHost> host;
    host = makeHost(u" :2"_s, [&] {
        ++opens;
        shownDuringOpen = host->isShown();
    });
    VantreStatusNotifierItem *item = host->statusItem();
    QSignalSpy activated(item, &VantreStatusNotifierItem::activateRequested);
    const QString service = item->serviceName();

    QDBusMessage reply = TrayBus::call(m_client, service, itemPath, itemInterface, u"Activate"_s, { 120, 30 });
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // The signal has been emitted by the time the reply is here, but the popup may open later,
    // hence the QTRY below.
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated.at(0).at(0).toPoint(), QPoint(120, 30));
    QTRY_VERIFY(host->isShown());
    QCOMPARE(opens, 1);
    // The open callback runs before the popup appears.
    QVERIFY(!shownDuringOpen);
    QCOMPARE(host->popover()->width(), 364);

    QSignalSpy closed(host.get(), &VantrePopoverHost::popoverDidClose);
    // The same call closes an open popup, without running the open callback and with one close
    // signal.
    TrayBus::call(m_client, service, itemPath, itemInterface, u"Activate"_s, { 120, 30 });
    QTRY_VERIFY(!host->isShown());
    QCOMPARE(closed.size(), 1);
    QCOMPARE(opens, 1);

    // show() while shown calls the open callback again and leaves one popup.
    host->show();
    host->show();
    // One opening by Activate plus two show() calls make three.
    QCOMPARE(opens, 3);
    QVERIFY(host->isShown());
    host->close();
    QVERIFY(!host->isShown());
}

void TestStatusItem::activationTokensAreChecked_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("kept");
    QTest::addRow("printable") << u"tarnwick-1_XYZ:42"_s << true;
    QTest::addRow("1 KiB") << QString(1024, u'a') << true;
    QTest::addRow("1 KiB and a byte") << QString(1025, u'a') << false;
    // Handed to the compositor, this one made it drop the connection.
    QTest::addRow("5000 bytes") << QString(5000, u'x') << false;
    // The limit counts bytes, not characters: é takes two bytes in UTF-8, so 513 of them make
    // 1026, over the limit of 1024.
    QTest::addRow("1 KiB in UTF-8 bytes") << QString(513, QChar(0x00e9)) << false;
    QTest::addRow("line break") << u"abc\ndef"_s << false;
    QTest::addRow("escape sequence") << u"abc\x1b[31m"_s << false;
    QTest::addRow("delete") << u"abc\x7f"_s << false;
    QTest::addRow("empty") << QString() << false;
}

void TestStatusItem::activationTokensAreChecked()
{
    QFETCH(QString, token);
    QFETCH(bool, kept);
    const auto host = makeHost(u" :1"_s);
    const QString service = host->statusItem()->serviceName();
    const auto provide = [&](const QString &value) {
        return TrayBus::call(m_client, service, itemPath, itemInterface, u"ProvideXdgActivationToken"_s, { value })
            .type();
    };
    // Stores a good token first, so that a refused one can be told from one that cleared the
    // stored value.
    QCOMPARE(provide(u"earlier-token"_s), QDBusMessage::ReplyMessage);
    QCOMPARE(host->statusItem()->activationToken(), u"earlier-token"_s);
    // An unacceptable token is ignored; the call itself still gets its reply.
    QCOMPARE(provide(token), QDBusMessage::ReplyMessage);
    QCOMPARE(host->statusItem()->activationToken(), kept ? token : u"earlier-token"_s);
}

void TestStatusItem::extremeCoordinatesAreClamped_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addRow("INT_MIN") << INT_MIN << INT_MIN;
    QTest::addRow("INT_MAX") << INT_MAX << INT_MAX;
    QTest::addRow("mixed") << INT_MIN << INT_MAX;
}

void TestStatusItem::extremeCoordinatesAreClamped()
{
    QFETCH(int, x);
    QFETCH(int, y);
    const auto host = makeHost(u" :1"_s);
    VantreStatusNotifierItem *item = host->statusItem();
    QSignalSpy activated(item, &VantreStatusNotifierItem::activateRequested);
    QCOMPARE(TrayBus::call(m_client, item->serviceName(), itemPath, itemInterface, u"Activate"_s, { x, y }).type(),
        QDBusMessage::ReplyMessage);
    QCOMPARE(activated.size(), 1);
    // The expected point comes from clamped() itself, so this checks that the call goes through
    // the clamping, not which limits it uses.
    QCOMPARE(activated.at(0).at(0).toPoint(), VantrePopupPlacement::clamped(x, y));
    // A hint that far from the pointer loses to it, so the popup opens on the screen as usual.
    QTRY_VERIFY(host->isShown());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The whole window must lie on the screen, not just its corner; on failure the message gives
    // its position and size.
    QVERIFY2(screen.contains(host->popover()->geometry()),
        qPrintable(u"%1,%2 %3x%4"_s.arg(host->popover()->x())
                       .arg(host->popover()->y())
                       .arg(host->popover()->width())
                       .arg(host->popover()->height())));
    host->close();
}

void TestStatusItem::popupKeepsItsSizeWhateverTheContentAsks()
{
    VantrePopoverHostOptions options;
    options.busAddress = m_bus.address();
    // Kept as a pointer so that the implicit height can be changed after the content was given to
    // the host.
    QQuickItem *content = makeContent(250);
    VantrePopoverHost host(u" :0"_s, u"network"_s, u"Tarnwick"_s, QSizeF(364, 420), content, {}, options);
    host.show();
    // No compositor here, so no margin: the window is the content, at the host's size.
    VantrePopupWindow *popup = host.popover();
    QCOMPARE(popup->frameMargins(), QMargins());
    QCOMPARE(popup->size(), QSize(364, 420));
    QCOMPARE(content->size(), QSizeF(364, 420));
    // The position is recorded too, since a popup that resized itself might also move.
    const QPoint topLeft = popup->pos();
    // Content that would like to be shorter or taller lays itself out inside the same window.
    for (const qreal asked : { 600.0, 0.0, 120.0 }) {
        content->setImplicitHeight(asked);
        QCOMPARE(popup->size(), QSize(364, 420));
        QCOMPARE(content->size(), QSizeF(364, 420));
        QCOMPARE(popup->pos(), topLeft);
    }
    // An opaque window tells its content so, and the surface draws the square frame.
    QVERIFY(VantreEnvironment::of(content)->reduceTransparency());
    host.close();
}

void TestStatusItem::escapeClosesAndRecentOutsideCloseIsNotReopened()
{
    int opens = 0;
    auto host = makeHost(u" :2"_s, [&] { ++opens; });
    host->show();
    QVERIFY(host->isShown());
    // The key is sent to the widget that shows the content, so this also covers the way from there
    // to the popup's closing.
    QTest::keyClick(host->popover()->quickWidget(), Qt::Key_Escape);
    QVERIFY(!host->isShown());
    QCOMPARE(host->popover()->lastCloseReason(), VantrePopupWindow::CloseReason::Escape);

    // The icon click that made the popup lose activation arrives just after: it must not reopen it.
    host->show();
    host->popover()->closePopup(VantrePopupWindow::CloseReason::Deactivated);
    // Has to follow the close at once, because only a recent loss of activation holds back the
    // reopening.
    host->toggle(QPoint(100, 10));
    QVERIFY(!host->isShown());
    // Both show() calls count; the toggle that was held back does not run the open callback.
    QCOMPARE(opens, 2);
    // After Escape (or any close the host made) the next click opens again.
    host->show();
    host->close();
    host->toggle(QPoint(100, 10));
    QVERIFY(host->isShown());
    host->close();
}

// The popup is built on widgets, which need a full QApplication and not just a core application
// object.
QTEST_MAIN(TestStatusItem)
#include "tst_statusitem.moc"
