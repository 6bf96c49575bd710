/*
 * Combines several desktop sources into answers about dark mode, contrast, reduced motion and
 * compositing. At start the portal is asked asynchronously and its change signal is followed;
 * GSettings steps in when the portal gives no GNOME keys, and the application palette decides on
 * dark mode when no colour scheme is stated. New values from these sources pass through update,
 * which emits changed when an answer differs from before. Compositing is kept apart and refreshed
 * on request.
 */
#include "VantreDesktopSettings.h"

#include "VantreSessionBus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QProcess>

#include <functional>

#ifdef VANTRE_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString gnomeA11y = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString contrastKey = QStringLiteral("contrast");
const QString reducedMotionKey = QStringLiteral("reduced-motion");
const QString highContrastKey = QStringLiteral("high-contrast");
const QString animationsKey = QStringLiteral("enable-animations");

// The portal's Read answers a variant inside a variant; SettingChanged carries one. Take off every layer.
QVariant unwrap(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

// Accepts integer types of up to 32 bits. A value of another type, such as a string, a double or a
// boolean, counts as not given.
std::optional<uint> asUInt(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::Short:
        return value.toUInt();
    default:
        return std::nullopt;
    }
}

std::optional<bool> asBool(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool();
    return std::nullopt;
}

bool paletteIsDark()
{
    // Lightness runs from 0 to 255, so a window colour of #202020 has 32 and counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

#ifdef VANTRE_HAVE_XCB
int x11ScreenNumber()
{
    // DISPLAY is [host]:display[.screen].
    const QByteArray display = qgetenv("DISPLAY");
    // The search for the dot starts after the last colon, so dots in a host name do not matter.
    // ":0.1" gives screen 1, while ":0" and "my.host:0" give 0.
    const int colon = display.lastIndexOf(':');
    const int dot = display.indexOf('.', colon + 1);
    if (colon < 0 || dot < 0)
        return 0;
    bool ok = false;
    const int screen = display.mid(dot + 1).toInt(&ok);
    return ok ? screen : 0;
}

bool x11CompositorRunning()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // A compositing manager owns the selection named after its screen, such as _NET_WM_CM_S0 for
    // screen 0. Finding out takes up to two blocking round trips to the server.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(x11ScreenNumber());
    // The 1 asks for an existing atom without creating one, which is what makes the test for
    // XCB_ATOM_NONE below meaningful.
    xcb_intern_atom_reply_t *atomReply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atomReply)
        return false;
    const xcb_atom_t atom = atomReply->atom;
    free(atomReply);
    if (atom == XCB_ATOM_NONE)
        return false; // nobody ever interned the name, so nobody owns the selection
    xcb_get_selection_owner_reply_t *ownerReply
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom), nullptr);
    if (!ownerReply)
        return false;
    const bool owned = ownerReply->owner != XCB_NONE;
    free(ownerReply);
    return owned;
}
#endif

} // namespace

VantreDesktopSettings *VantreDesktopSettings::instance()
{
    // The object is a child of the application and dies with it. QPointer then turns null, so a
    // later call makes a new object instead of returning a dangling pointer.
    static QPointer<VantreDesktopSettings> shared;
    if (!shared) {
        Options options;
        options.bus = VantreSessionBus::shared();
        const QString gsettings = QStringLiteral("/usr/bin/gsettings");
        // Without the executable the option stays empty, which turns readGSettings into a no-op.
        if (QFileInfo(gsettings).isExecutable())
            options.gsettings = gsettings;
        shared = new VantreDesktopSettings(std::move(options), qGuiApp);
    }
    return shared;
}

VantreDesktopSettings::VantreDesktopSettings(Options options, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(options.bus))
    , m_gsettings(std::move(options.gsettings))
    , m_compositor(options.compositor.value_or(compositorRunning()))
    , m_compositorFixed(options.compositor.has_value())
    , m_paletteDark(qGuiApp && paletteIsDark())
{
    if (qGuiApp)
        qGuiApp->installEventFilter(this);
    // Without a bus the palette and the compositor remain the only sources. The GSettings fallback
    // is not reached either, because it starts from portal replies and signals.
    if (!m_bus)
        return;
    // Naming the service makes QtDBus deliver the signal only when it comes from that name's current owner.
    // The slot takes the whole message: its arguments are checked here rather than matched by a signature.
    m_bus->connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
        SLOT(onSettingChanged(QDBusMessage)));
    // The signal is connected before the first reads, so a change made while they are under way is
    // not missed.
    readAppearance();
    // Each GNOME key is requested once in the object's life. readPortal counts the two replies,
    // and a further request would push the count past the 2 that the fallback tests for.
    readPortal(gnomeA11y, highContrastKey);
    readPortal(gnomeInterface, animationsKey);
    // A portal that starts after us, or starts again after a crash, signals nothing about values it already
    // holds: they are read again whenever the name gets an owner.
    auto *portalWatcher
        = new QDBusServiceWatcher(portalService, *m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(portalWatcher, &QDBusServiceWatcher::serviceRegistered, this, &VantreDesktopSettings::readAppearance);
}

void VantreDesktopSettings::readAppearance()
{
    readPortal(appearance, colorSchemeKey);
    readPortal(appearance, contrastKey);
    readPortal(appearance, reducedMotionKey);
}

bool VantreDesktopSettings::compositorRunning()
{
    if (!qGuiApp)
        return false;
    const QString platform = QGuiApplication::platformName();
    // The prefix also covers platform names such as wayland-egl. On Wayland the display server is
    // itself the compositor.
    if (platform.startsWith(QLatin1String("wayland")))
        return true;
    if (platform == QLatin1String("xcb")) {
#ifdef VANTRE_HAVE_XCB
        return x11CompositorRunning();
#else
        return true; // cannot ask; most X11 desktops composite
#endif
    }
    return false;
}

void VantreDesktopSettings::refreshCompositor()
{
    // A value given in the options wins over detection and stays fixed.
    if (m_compositorFixed)
        return;
    const bool running = compositorRunning();
    if (running == m_compositor)
        return;
    m_compositor = running;
    Q_EMIT changed();
}

bool VantreDesktopSettings::dark() const
{
    // An optional without a value equals no number, so both an unread scheme and 0 fall through to
    // the palette.
    if (m_colorScheme == 1u)
        return true;
    if (m_colorScheme == 2u)
        return false;
    return m_paletteDark;
}

bool VantreDesktopSettings::increasedContrast() const
{
    // Either source is enough: the portal's contrast of 1 or GNOME's high contrast key.
    return m_contrast == 1u || m_gnomeHighContrast.value_or(false);
}

bool VantreDesktopSettings::reduceMotion() const
{
    // GNOME's key has the opposite sense: animations switched off means reduced motion, and a
    // missing key counts as switched on.
    return m_reducedMotion == 1u || !m_gnomeAnimations.value_or(true);
}

// Compares the resulting answers, not the stored values. If the palette turns dark while the
// portal already asks for dark, dark() stays true and no signal goes out. Code that alters these
// fields has to run inside the callback, or listeners will not hear of it.
void VantreDesktopSettings::update(const std::function<void()> &change)
{
    const bool dark0 = dark(), contrast0 = increasedContrast(), motion0 = reduceMotion();
    change();
    if (dark0 != dark() || contrast0 != increasedContrast() || motion0 != reduceMotion())
        Q_EMIT changed();
}

bool VantreDesktopSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
        update([this] { m_paletteDark = paletteIsDark(); });
    return QObject::eventFilter(watched, event);
}

void VantreDesktopSettings::readPortal(const QString &ns, const QString &key)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
    call << ns << key;
    // Asynchronous with a short timeout: a bus that has no portal, or one slow to start, costs nothing.
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, ns, key](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        const bool gnome = ns == gnomeA11y || ns == gnomeInterface;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            // A failed read leaves the stored value alone. When both GNOME reads have failed, the
            // second failure starts the fallback; a single success in either order sets
            // m_portalHasGnome and prevents it.
            if (gnome && ++m_gnomeAnswers == 2 && !m_portalHasGnome)
                readGSettings();
            return;
        }
        if (gnome) {
            m_portalHasGnome = true;
            ++m_gnomeAnswers;
        }
        apply(ns, key, unwrap(reply.arguments().constFirst()));
    });
}

void VantreDesktopSettings::onSettingChanged(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    // Namespace, key and value are expected, the first two as strings; a message of another shape
    // is dropped before its arguments are used.
    if (args.size() != 3 || args.at(0).metaType() != QMetaType::fromType<QString>()
        || args.at(1).metaType() != QMetaType::fromType<QString>())
        return;
    const QString ns = args.at(0).toString();
    apply(ns, args.at(1).toString(), unwrap(args.at(2)));
    // Without GNOME's keys on the portal, any appearance change is the moment to look at them again.
    if (m_gnomeAnswers == 2 && !m_portalHasGnome && ns != gnomeA11y && ns != gnomeInterface)
        readGSettings();
}

void VantreDesktopSettings::apply(const QString &ns, const QString &key, const QVariant &value)
{
    update([&] {
        if (ns == appearance && key == colorSchemeKey) {
            const std::optional<uint> scheme = asUInt(value);
            // A scheme above 2 or of the wrong type is stored as 0, which leaves the choice to the
            // palette: 5 becomes 0, while 1 and 2 are kept.
            m_colorScheme = (scheme && *scheme <= 2u) ? scheme : std::optional<uint>(0u);
        } else if (ns == appearance && key == contrastKey) {
            // A value of the wrong type clears the stored one, and an empty optional then reads as
            // no request for more contrast. The branches below treat their keys in the same way,
            // and unknown keys change nothing.
            m_contrast = asUInt(value);
        } else if (ns == appearance && key == reducedMotionKey) {
            m_reducedMotion = asUInt(value);
        } else if (ns == gnomeA11y && key == highContrastKey) {
            m_gnomeHighContrast = asBool(value);
        } else if (ns == gnomeInterface && key == animationsKey) {
            m_gnomeAnimations = asBool(value);
        }
    });
}

void VantreDesktopSettings::readGSettings()
{
    if (m_gsettings.isEmpty())
        return;
    readGSetting(gnomeA11y, highContrastKey);
    readGSetting(gnomeInterface, animationsKey);
}

void VantreDesktopSettings::readGSetting(const QString &schema, const QString &key)
{
    // Each read has a process of its own and does not block. The handlers are connected before
    // start, because a failure to start may be reported during that call.
    auto *process = new QProcess(this);
    process->setProgram(m_gsettings);
    process->setArguments({ QStringLiteral("get"), schema, key });
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [this, process, schema, key](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        // A crash or a non-zero exit code, as for a schema that is not installed, keeps the value
        // held so far.
        if (status != QProcess::NormalExit || code != 0)
            return;
        // The tool ends its output with a line break, so "true\n" is trimmed before the
        // comparison. Text other than true or false is ignored.
        const QByteArray out = process->readAllStandardOutput().trimmed();
        if (out == "true" || out == "false")
            apply(schema, key, QVariant(out == "true"));
    });
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        // QProcess does not emit finished when the program failed to start, so the object is
        // deleted here. After a crash finished does follow, and deletes it there.
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->start();
}
