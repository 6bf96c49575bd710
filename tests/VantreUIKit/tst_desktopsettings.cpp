/*
 * Checks that VantreDesktopSettings takes colour scheme, contrast, motion and transparency from
 * the right source and keeps up with changes. Around each test function, init starts a private
 * message bus and cleanup takes it down, so names and values do not carry over. The tests usually
 * put a FakePortal on one connection and the settings object on another, so reads and signals
 * cross a real bus. The fake portal answers from the test's own event loop, so a result can arrive
 * only while that loop runs; hence the QTRY macros and the waits.
 */
#include "VantreDesktopSettings.h"

#include "TestSessionBus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
// Has to equal the name in FakePortal's Q_CLASSINFO: Read is exported under that one and
// SettingChanged is sent under this one, and the macro takes only a literal.
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");

// A stand-in for the desktop portal's Settings interface: no portal runs in the test bed, and none could be
// told what to answer. It answers Read with the value wrapped in two variants, as the real one does, and an
// error for keys it does not hold.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    QHash<QString, QVariant> values; // "namespace/key" -> value

    // Stores the value first and signals afterwards, so a client that reads again on the signal
    // finds the new value. The signal leaves through whichever connection is passed in, and its
    // sender is that connection; the impostor test relies on this.
    void change(const QDBusConnection &bus, const QString &ns, const QString &key, const QVariant &value)
    {
        // The same joined form Read looks up, for example
        // "org.gnome.desktop.interface/enable-animations". Tests that insert into values directly
        // must spell the key this way.
        values.insert(ns + '/' + key, value);
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, portalInterface, QStringLiteral("SettingChanged"));
        // The signal carries the value in a single variant, unlike the reply of Read with its two.
        signal << ns << key << QVariant::fromValue(QDBusVariant(value));
        bus.send(signal);
    }

public Q_SLOTS:
    QDBusVariant Read(const QString &ns, const QString &key)
    {
        const auto it = values.constFind(ns + '/' + key);
        if (it == values.constEnd()) {
            // Once an error reply is sent, QtDBus ignores the slot's return value, so the empty
            // variant below never reaches the caller.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        // The return type is already one D-Bus variant, and the one built here adds the second
        // layer: a stored 1u travels as a variant holding a variant holding 1.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*it)));
    }
};

} // namespace

// QTest runs init and cleanup around every data row too, so each row of contrastAndMotion gets a
// bus of its own.
class TestVantreDesktopSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void withoutBusTheDefaultsHoldAtOnce();
    void colourSchemeFromThePortalAndItsChanges();
    void contrastAndMotion_data();
    void contrastAndMotion();
    void signalsFromOtherSendersAreIgnored();
    void gnomeKeysFromGSettingsWhenThePortalLacksThem();
    void busWithoutPortalKeepsDefaults();
    void portalThatStartsLaterIsRead();

private:
    std::unique_ptr<TestSupport::SessionBus> m_bus;
    // Owned here, not by the connection: registerObject keeps only a pointer, so the object has to
    // live for as long as the test expects answers.
    std::unique_ptr<FakePortal> m_portal;
    // Not reset by cleanup, so a connection name is never used twice in one run.
    int m_connections = 0;
    QStringList m_names;
    // QtDBus finds connections by name within the process, so each needs a distinct one to be a
    // separate client on the bus. The first two calls for "portal" and "app" give "portal1" and
    // "app2". The name is kept so that cleanup can drop the connection.
    QDBusConnection connection(const QString &role)
    {
        m_names << role + QString::number(++m_connections);
        return m_bus->connect(m_names.constLast());
    }
    // Brings up an empty portal and returns its connection, which tests need for sending signals.
    // Values may still be inserted afterwards, as long as that happens before the event loop runs
    // with a client asking.
    QDBusConnection startPortal()
    {
        QDBusConnection portalSide = connection(QStringLiteral("portal"));
        m_portal = std::make_unique<FakePortal>();
        // The object is exported before the service name is taken, so whoever sees the name appear
        // can already call Read.
        portalSide.registerObject(portalPath, m_portal.get(), QDBusConnection::ExportAllSlots);
        portalSide.registerService(portalService);
        return portalSide;
    }
};

void TestVantreDesktopSettings::init()
{
    m_bus = std::make_unique<TestSupport::SessionBus>();
    QVERIFY(m_bus->start());
}

// Undoes init in reverse: the portal object goes first, then the connections, and the bus last,
// once nothing in the test uses it. Settings objects are locals of the test functions and are gone
// by now.
void TestVantreDesktopSettings::cleanup()
{
    m_portal.reset();
    for (const QString &name : std::as_const(m_names))
        QDBusConnection::disconnectFromBus(name);
    m_names.clear();
    m_bus.reset();
}

// No event loop runs between construction and the checks, so these values have to be in place when
// the constructor returns. Without a portal answer, dark follows the palette's window colour: a
// lightness of 127 counts as dark, 128 does not. Transparency depends on the compositor flag alone
// here.
void TestVantreDesktopSettings::withoutBusTheDefaultsHoldAtOnce()
{
    VantreDesktopSettings settings({ .bus = std::nullopt, .gsettings = {}, .compositor = false });
    QCOMPARE(settings.dark(), QGuiApplication::palette().color(QPalette::Window).lightness() < 128);
    QVERIFY(!settings.increasedContrast());
    QVERIFY(!settings.reduceMotion());
    QVERIFY(settings.reduceTransparency());
    QVERIFY(!settings.colorScheme());
    VantreDesktopSettings composited({ .bus = std::nullopt, .gsettings = {}, .compositor = true });
    QVERIFY(!composited.reduceTransparency());
}

void TestVantreDesktopSettings::colourSchemeFromThePortalAndItsChanges()
{
    QDBusConnection portalSide = startPortal();
    // Inserted before the settings object exists, so its first read finds it. A scheme of 1 asks
    // for dark, 2 for light and 0 states no preference.
    m_portal->values.insert(QStringLiteral("org.freedesktop.appearance/color-scheme"), QVariant::fromValue(1u));
    VantreDesktopSettings settings({ .bus = connection(QStringLiteral("app")), .gsettings = {}, .compositor = true });
    QSignalSpy changed(&settings, &VantreDesktopSettings::changed);
    QTRY_COMPARE(settings.colorScheme(), std::optional<uint>(1u));
    QVERIFY(settings.dark());
    m_portal->change(portalSide, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
        QVariant::fromValue(2u));
    QTRY_VERIFY(!settings.dark());

    // No preference: the palette decides, and follows the palette live.
    m_portal->change(portalSide, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
        QVariant::fromValue(0u));
    // The 0 must have arrived before the palette is touched; until then the earlier 2 would still
    // decide and the dark palette would have no effect.
    QTRY_COMPARE(settings.colorScheme(), std::optional<uint>(0u));
    const QPalette original = QGuiApplication::palette();
    QPalette darkPalette = original;
    // The lightness of this colour is (30 + 28) / 2 = 29, well under the limit of 128.
    darkPalette.setColor(QPalette::Window, QColor(28, 28, 30));
    QGuiApplication::setPalette(darkPalette);
    QVERIFY(settings.dark());
    QGuiApplication::setPalette(original);
    // Holds only if the platform's own palette is light, as the test expects.
    QVERIFY(!settings.dark());

    // An answer of the wrong type or out of range counts as no preference rather than as light.
    m_portal->change(portalSide, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
        QVariant::fromValue(1u));
    QTRY_VERIFY(settings.dark());
    // Starting from 1 makes the fallback visible: the string has to move the scheme to 0, and
    // merely ignoring the signal would leave it at 1.
    m_portal->change(portalSide, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
        QVariant::fromValue(QStringLiteral("dark")));
    QTRY_COMPARE(settings.colorScheme(), std::optional<uint>(0u));
    // A lower bound, so that the test does not fix exactly how many notifications the palette
    // changes add.
    QVERIFY(changed.count() >= 3);
}

// Each row names one key, its value and the two results expected from it. GNOME's animation key
// runs the other way round: false there means reduced motion is true.
void TestVantreDesktopSettings::contrastAndMotion_data()
{
    QTest::addColumn<QString>("ns");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("increasedContrast");
    QTest::addColumn<bool>("reduceMotion");
    QTest::addRow("freedesktop contrast high") << "org.freedesktop.appearance"
                                               << "contrast" << QVariant::fromValue(1u) << true << false;
    QTest::addRow("freedesktop contrast none") << "org.freedesktop.appearance"
                                               << "contrast" << QVariant::fromValue(0u) << false << false;
    QTest::addRow("freedesktop reduced motion") << "org.freedesktop.appearance"
                                                << "reduced-motion" << QVariant::fromValue(1u) << false << true;
    QTest::addRow("GNOME high contrast") << "org.gnome.desktop.a11y.interface"
                                         << "high-contrast" << QVariant(true) << true << false;
    QTest::addRow("GNOME animations off") << "org.gnome.desktop.interface"
                                          << "enable-animations" << QVariant(false) << false << true;
    QTest::addRow("GNOME animations on") << "org.gnome.desktop.interface"
                                         << "enable-animations" << QVariant(true) << false << false;
}

void TestVantreDesktopSettings::contrastAndMotion()
{
    QFETCH(QString, ns);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(bool, increasedContrast);
    QFETCH(bool, reduceMotion);
    QDBusConnection portalSide = startPortal();
    m_portal->values.insert(ns + '/' + key, value);
    {
        // Read at start.
        VantreDesktopSettings settings(
            { .bus = connection(QStringLiteral("app")), .gsettings = {}, .compositor = true });
        QTRY_COMPARE(settings.increasedContrast(), increasedContrast);
        QTRY_COMPARE(settings.reduceMotion(), reduceMotion);
        // Where a row expects false, the comparisons above pass at once, perhaps before any reply.
        // The wait lets late replies in, and the checks are then repeated.
        QTest::qWait(50);
        QCOMPARE(settings.increasedContrast(), increasedContrast);
        QCOMPARE(settings.reduceMotion(), reduceMotion);
    }
    {
        // Or told later.
        m_portal->values.clear();
        VantreDesktopSettings settings(
            { .bus = connection(QStringLiteral("app")), .gsettings = {}, .compositor = true });
        QTest::qWait(50);
        QVERIFY(!settings.increasedContrast() && !settings.reduceMotion());
        m_portal->change(portalSide, ns, key, value);
        QTRY_COMPARE(settings.increasedContrast(), increasedContrast);
        QTRY_COMPARE(settings.reduceMotion(), reduceMotion);
    }
}

void TestVantreDesktopSettings::signalsFromOtherSendersAreIgnored()
{
    QDBusConnection portalSide = startPortal();
    m_portal->values.insert(QStringLiteral("org.freedesktop.appearance/color-scheme"), QVariant::fromValue(2u));
    VantreDesktopSettings settings({ .bus = connection(QStringLiteral("app")), .gsettings = {}, .compositor = true });
    QTRY_COMPARE(settings.colorScheme(), std::optional<uint>(2u));

    // Another client on the bus sends the portal's signal from the portal's path: it is not the portal.
    QDBusConnection impostor = connection(QStringLiteral("impostor"));
    // Never registered on the bus; it serves only to build the signal, and its values are apart
    // from those of m_portal, which still holds 2.
    FakePortal other;
    other.change(impostor, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
        QVariant::fromValue(1u));
    // The real portal's next signal arrives after the impostor's (one bus orders them per sender only, so
    // wait for the real one and then check that the impostor's never took effect).
    QTest::qWait(100);
    QCOMPARE(settings.colorScheme(), std::optional<uint>(2u));
    QVERIFY(!settings.dark());
    // Shows that genuine signals still get through, so the unchanged value above was not due to a
    // dead subscription.
    m_portal->change(portalSide, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
        QVariant::fromValue(1u));
    QTRY_VERIFY(settings.dark());
}

void TestVantreDesktopSettings::gnomeKeysFromGSettingsWhenThePortalLacksThem()
{
    // The real gsettings tool, reading a keyfile of the test's own instead of the user's dconf database.
    QTemporaryDir config;
    // The keyfile backend looks for glib-2.0/settings/keyfile under XDG_CONFIG_HOME, and
    // QFile::open would not create the missing directories.
    QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("glib-2.0/settings"))));
    QFile keyfile(config.filePath(QStringLiteral("glib-2.0/settings/keyfile")));
    QVERIFY(keyfile.open(QIODevice::WriteOnly));
    // Both values are the opposite of the defaults, so seeing them proves the file was read.
    keyfile.write("[org/gnome/desktop/interface]\nenable-animations=false\n"
                  "[org/gnome/desktop/a11y/interface]\nhigh-contrast=true\n");
    keyfile.close();
    // Set before the settings object is made, because a child process inherits the environment as
    // it is when it starts.
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    startPortal(); // answers only the freedesktop keys
    m_portal->values.insert(QStringLiteral("org.freedesktop.appearance/color-scheme"), QVariant::fromValue(1u));
    VantreDesktopSettings settings({ .bus = connection(QStringLiteral("app")),
        .gsettings = QStringLiteral("/usr/bin/gsettings"),
        .compositor = true });
    QTRY_VERIFY(settings.dark());
    QTRY_VERIFY(settings.reduceMotion());
    QTRY_VERIFY(settings.increasedContrast());
    qunsetenv("GSETTINGS_BACKEND");
    qunsetenv("XDG_CONFIG_HOME");
}

void TestVantreDesktopSettings::busWithoutPortalKeepsDefaults()
{
    // A bus where nobody owns the portal's name: every read fails at once and nothing changes.
    VantreDesktopSettings settings({ .bus = connection(QStringLiteral("app")), .gsettings = {}, .compositor = false });
    // Attached after construction, so it counts only what changes once the event loop runs.
    QSignalSpy changed(&settings, &VantreDesktopSettings::changed);
    QTest::qWait(100);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!settings.colorScheme());
    QVERIFY(settings.reduceTransparency());
}

// A portal that comes up after the program (or restarts) announces nothing about what it already holds.
void TestVantreDesktopSettings::portalThatStartsLaterIsRead()
{
    VantreDesktopSettings settings({ .bus = connection(QStringLiteral("app")), .gsettings = {}, .compositor = true });
    QTest::qWait(100);
    QVERIFY(!settings.colorScheme());
    QDBusConnection portalSide = connection(QStringLiteral("portal"));
    m_portal = std::make_unique<FakePortal>();
    // The value, the object and the name follow in this order, so a read prompted by the name
    // finds everything ready. No SettingChanged is sent, which leaves reading again as the only
    // way to learn the value.
    m_portal->values.insert(QStringLiteral("org.freedesktop.appearance/color-scheme"), QVariant::fromValue(1u));
    portalSide.registerObject(portalPath, m_portal.get(), QDBusConnection::ExportAllSlots);
    portalSide.registerService(portalService);
    QTRY_VERIFY(settings.dark());

    // It goes and comes back with another value.
    portalSide.unregisterService(portalService);
    // Changed silently while nobody owns the name; the wait gives the settings object time to
    // notice the loss before the name returns.
    m_portal->values.insert(QStringLiteral("org.freedesktop.appearance/color-scheme"), QVariant::fromValue(2u));
    QTest::qWait(50);
    portalSide.registerService(portalService);
    QTRY_COMPARE(settings.colorScheme(), std::optional<uint>(2u));
    QVERIFY(!settings.dark());
}

QTEST_MAIN(TestVantreDesktopSettings)
#include "tst_desktopsettings.moc"
