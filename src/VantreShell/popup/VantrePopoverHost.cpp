#include "VantrePopoverHost.h"

#include "VantreDesktopSettings.h"
#include "VantrePanelColor.h"
#include "VantrePlasmaWorkArea.h"
#include "VantrePopupPlacement.h"
#include "VantreSessionPlatform.h"
#include "VantreStatusNotifierItem.h"
#include "VantreStatusNotifierItemIcon.h"
#include "VantreTrayFallback.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QQuickItem>
#include <QScreen>

#include <cmath>

namespace {
// Hosts report click positions in device pixels (X11 root coordinates); Qt places windows in logical ones.
// Screens keep their native top-left corner in Qt's logical space, so only the offset inside a screen scales.
QPoint logicalFromNative(const QPoint &native)
{
    const auto screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        const QRect geometry = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        const QRect nativeGeometry(geometry.topLeft(), geometry.size() * ratio);
        if (nativeGeometry.contains(native)) {
            const QPointF offset = QPointF(native - geometry.topLeft()) / ratio;
            return geometry.topLeft() + offset.toPoint();
        }
    }
    return native;
}

// Whether QCursor::pos() is where the user's pointer is. Wayland tells no client; on XWayland the X server only
// learns of the pointer while it is over an X window, so its answer is wherever it last was.
bool pointerKnown()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && !VantreSessionPlatform::onXWayland();
}

QString defaultAppId(const QString &accessibilityLabel)
{
    const QString name = QCoreApplication::applicationName();
    return (name.isEmpty() ? accessibilityLabel : name).toLower().remove(QLatin1Char(' '));
}
} // namespace

VantrePopoverHost::VantrePopoverHost(const std::optional<QString> &title, const QString &symbolName,
    const QString &accessibilityLabel, const QSizeF &size, QQuickItem *content, std::function<void()> onOpen,
    const VantrePopoverHostOptions &options, QObject *parent)
    : QObject(parent)
    , m_onOpen(std::move(onOpen))
    , m_symbolName(symbolName)
    , m_accessibilityLabel(accessibilityLabel)
    , m_appId(options.appId.isEmpty() ? defaultAppId(accessibilityLabel) : options.appId)
{
    // The constructor's title is shown as given: callers that want the gap include it.
    if (title) {
        m_buttonTitle = *title;
        m_showsTitle = true;
    }

    const QSize popupSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    m_popup = new VantrePopupWindow(content, popupSize, options.popupMode.value_or(VantrePopupWindow::defaultMode()));
    m_popup->setAccessibleName(accessibilityLabel);
    connect(m_popup, &VantrePopupWindow::closed, this, &VantrePopoverHost::popupClosed);

    m_item = new VantreStatusNotifierItem(m_appId, options.busAddress, this);
    // Plasma's panels, for placing the popup on its Wayland session: asked now, so the first click finds them.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        VantrePlasmaWorkArea::instance()->setConnection(m_item->connection());
        if (QScreen *screen = QGuiApplication::primaryScreen())
            VantrePlasmaWorkArea::instance()->refresh(screen->name());
    }
    m_item->setTitle(accessibilityLabel);
    m_menu = new VantreDBusMenu(this);
    // Hosts open the menu below the item that was just clicked, where the pointer still is; an entry of the
    // menu that opens the popup puts it there too, not under the entry.
    connect(m_menu, &VantreDBusMenu::aboutToShow, this, [this] {
        if (pointerKnown())
            m_lastAnchor = QCursor::pos();
    });
    if (m_menu->exportOn(m_item->connection()))
        m_item->setMenu(QDBusObjectPath(m_menu->path()));
    m_contextMenu = std::make_unique<QMenu>();

    m_fallback = new VantreTrayFallback(this);
    m_fallback->setContextMenu(m_contextMenu.get());

    updateIcon();
    publishTitle();
    // A scheme switch can change the panel; the icon's ink follows.
    connect(VantreDesktopSettings::instance(), &VantreDesktopSettings::changed, this, &VantrePopoverHost::updateIcon);
    m_panelCheck.setSingleShot(true);
    m_panelCheck.setInterval(panelCheckDelayMs);
    connect(&m_panelCheck, &QTimer::timeout, this, &VantrePopoverHost::updateIcon);

    connect(m_item, &VantreStatusNotifierItem::activateRequested, this, &VantrePopoverHost::itemActivated);
    connect(m_item, &VantreStatusNotifierItem::secondaryActivateRequested, this, &VantrePopoverHost::itemActivated);
    connect(m_item, &VantreStatusNotifierItem::contextMenuRequested, this, &VantrePopoverHost::showContextMenu);
    connect(m_item, &VantreStatusNotifierItem::hostedChanged, this, &VantrePopoverHost::hostedChanged);
    connect(m_fallback, &VantreTrayFallback::activated, this, [this](const QPoint &anchor) {
        m_lastAnchor = anchor;
        toggle(anchor);
    });

    // Without a bus there will never be a watcher.
    if (!m_item->isExported())
        hostedChanged(false);
}

VantrePopoverHost::~VantrePopoverHost()
{
    delete m_popup;
}

void VantrePopoverHost::setTitle(const std::optional<QString> &text)
{
    QPointer<VantrePopoverHost> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, text] {
            if (self)
                self->applyTitle(text);
        },
        Qt::QueuedConnection);
}

void VantrePopoverHost::applyTitle(const std::optional<QString> &text)
{
    if (text && !text->isEmpty()) {
        m_buttonTitle = QLatin1Char(' ') + *text;
        m_showsTitle = true;
    } else {
        m_buttonTitle.clear();
        m_showsTitle = false;
    }
    publishTitle();
    Q_EMIT titleChanged();
}

void VantrePopoverHost::publishTitle()
{
    // Panels put their own gap between icon and label.
    QString label = m_showsTitle ? m_buttonTitle : QString();
    if (label.startsWith(QLatin1Char(' ')))
        label.remove(0, 1);
    m_item->setLabel(label, label);
    // Several hosts show no label and only the tooltip's title (LXQt, Waybar), so the title carries the text;
    // a description repeating it would show twice where hosts draw both.
    const QString toolTip = label.isEmpty() ? m_accessibilityLabel : m_accessibilityLabel + QLatin1Char(' ') + label;
    m_item->setToolTip(toolTip, QString());
    m_fallback->setToolTip(toolTip);
}

void VantrePopoverHost::updateIcon()
{
    // The panel itself, where it is an X window we can read: Debian's XFCE panel is dark under a light scheme.
    const std::optional<QColor> panel = VantrePanelColor::sample(m_lastAnchor.value_or(QPoint()));
    const bool darkPanel = VantreStatusNotifierItemIcon::panelIsDark(VantreDesktopSettings::instance()->dark(), panel);
    if (m_iconDarkPanel == darkPanel)
        return;
    m_iconDarkPanel = darkPanel;
    const QColor ink = VantreStatusNotifierItemIcon::inkColor(darkPanel);
    const auto pixmaps = VantreStatusNotifierItemIcon::pixmaps(m_symbolName, ink);

    // By name, a symbolic icon that hosts recolour with their own text colour; the pixmaps for hosts that take
    // those. Hosts cache icons by name, so the name says which ink it carries for hosts that recolour nothing.
    QString iconName;
    QString themeDir;
    // Without a directory of our own the item carries the pixmaps alone.
    if (!pixmaps.isEmpty() && VantreStatusNotifierItemIcon::themeDirectory(m_appId, &themeDir, nullptr)) {
        const QString stem
            = QStringLiteral("%1-%2-%3")
                  .arg(m_appId, m_symbolName, darkPanel ? QLatin1String("light") : QLatin1String("dark"));
        const QString symbolic = stem + QLatin1String("-symbolic");
        if (VantreStatusNotifierItemIcon::writeSymbolicIcon(themeDir, symbolic, m_symbolName, ink))
            iconName = symbolic;
        else if (VantreStatusNotifierItemIcon::writeThemeIcons(themeDir, stem, m_symbolName, ink))
            iconName = stem;
        else
            themeDir.clear();
    }
    m_item->setIcon(iconName, themeDir, pixmaps);
    m_fallback->setIcon(VantreStatusNotifierItemIcon::icon(m_symbolName, ink));
}

void VantrePopoverHost::setMenuItems(const QList<VantreMenuItem> &items)
{
    m_menu->setItems(items);
    m_contextMenu->clear();
    for (const VantreMenuItem &item : items) {
        if (item.isSeparator()) {
            m_contextMenu->addSeparator();
            continue;
        }
        QAction *action = m_contextMenu->addAction(item.label);
        action->setEnabled(item.enabled);
        if (item.triggered)
            connect(action, &QAction::triggered, this, [callback = item.triggered] { callback(); });
    }
}

bool VantrePopoverHost::isShown() const
{
    return m_popup->isVisible();
}

void VantrePopoverHost::show()
{
    if (m_lastAnchor || pointerKnown()) {
        showAt(m_lastAnchor.value_or(QCursor::pos()));
        return;
    }
    // Nothing says where the item is: the end of the panel where trays sit.
    QScreen *screen = QGuiApplication::primaryScreen();
    showAt(screen ? VantrePopupPlacement::trayCorner(screen->geometry(), VantrePopupWindow::availableGeometry(screen))
                  : QPoint());
}

void VantrePopoverHost::showAt(const QPoint &anchor)
{
    if (m_onOpen)
        m_onOpen();
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // Qt's Wayland backend activates the next window with this token, if the compositor gave us one.
        const QString token = m_item->activationToken();
        if (!token.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    }
    m_popup->showAt(anchor);
    Q_EMIT popoverDidShow();
}

void VantrePopoverHost::close()
{
    m_popup->closePopup(VantrePopupWindow::CloseReason::Programmatic);
}

void VantrePopoverHost::toggle(const QPoint &anchor)
{
    if (isShown()) {
        m_popup->closePopup(VantrePopupWindow::CloseReason::Programmatic);
        return;
    }
    if (m_popup->closedByUserWithin(reopenGuardMs))
        return;
    showAt(anchor);
}

void VantrePopoverHost::itemActivated(const QPoint &nativeHint)
{
    // Where the pointer cannot be asked (Wayland, XWayland), the host's point is all there is.
    const QPoint hint = logicalFromNative(nativeHint);
    const QPoint anchor = !pointerKnown() && !hint.isNull() ? hint : VantrePopupPlacement::anchor(hint, QCursor::pos());
    m_lastAnchor = anchor;
    toggle(anchor);
}

void VantrePopoverHost::showContextMenu(const QPoint &nativeHint)
{
    const QPoint anchor = VantrePopupPlacement::anchor(logicalFromNative(nativeHint), QCursor::pos());
    m_contextMenu->popup(anchor);
}

void VantrePopoverHost::hostedChanged(bool hosted)
{
    // The old icon's place means nothing for the new one.
    if (m_fallbackWanted == hosted)
        m_lastAnchor.reset();
    m_fallbackWanted = !hosted;
    m_fallback->setVisible(!hosted);
    // Another panel (or tray) shows the icon now; it has drawn itself by the time it shows us.
    m_panelCheck.start();
}

void VantrePopoverHost::popupClosed()
{
    Q_EMIT popoverDidClose();
}
