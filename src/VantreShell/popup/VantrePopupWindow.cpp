#include "VantrePopupWindow.h"

#include "VantreBlurBehind.h"
#include "VantreDesktopSettings.h"
#include "VantreEnvironment.h"
#include "VantrePlasmaWorkArea.h"
#include "VantrePopoverFrame.h"
#include "VantrePopupAccessibility.h"
#include "VantrePopupPlacement.h"
#include "VantrePopupWindowPlasma.h"
#include "VantrePopupWindowSway.h"
#include "VantrePopupWindowX11.h"
#include "VantrePopupWindowX11Shape.h"
#include "VantrePopupWindowXWayland.h"
#include "VantreSessionPlatform.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace {
// While another client holds a button, X refuses our grab; retry this often, this many times (10 s in all).
constexpr int grabRetryIntervalMs = 50;
constexpr int grabRetryLimit = 200;
// How often one showing takes the focus back from the desktop; a window manager that keeps taking it must not
// start a tug of war. The popup stays open after that, and its grab still brings it the keys and clicks.
constexpr int focusReclaimLimit = 4;

// Escape closes the popup unless a focused QML item took the key for itself. QQuickWidget reports a key as
// accepted even when no item had focus, so this looks at the focus item before delivering.
class PopupQuickWidget : public QQuickWidget {
public:
    PopupQuickWidget(QQmlEngine *engine, QWidget *parent, std::function<void()> onEscape,
        std::function<bool(const QPoint &)> inContent, std::function<void()> onPressOutside)
        : QQuickWidget(engine, parent)
        , m_onEscape(std::move(onEscape))
        , m_inContent(std::move(inContent))
        , m_onPressOutside(std::move(onPressOutside))
    {
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const QQuickItem *focus = quickWindow()->activeFocusItem();
        const bool toItem = focus && focus != quickWindow()->contentItem();
        QQuickWidget::keyPressEvent(event);
        if (event->key() == Qt::Key_Escape && (!toItem || !event->isAccepted())) {
            event->accept();
            m_onEscape();
        }
    }

    // The shadow's margin looks like desktop, so a press there is a press outside the popup. The window's input
    // region leaves the margin out, so the press only comes here through the popup's grab.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (!m_inContent(event->position().toPoint())) {
            event->accept();
            m_onPressOutside();
            return;
        }
        QQuickWidget::mousePressEvent(event);
    }

private:
    std::function<void()> m_onEscape;
    std::function<bool(const QPoint &)> m_inContent;
    std::function<void()> m_onPressOutside;
};

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Translucent over a compositor, unless the compositor is known to blur nothing behind it: then the desktop
// would show through the list unblurred, so the plate is opaque. On Wayland that is wherever no blur protocol is
// offered; GNOME Shell blurs nothing behind an XWayland window.
bool wantsTranslucency()
{
    if (VantreDesktopSettings::instance()->reduceTransparency())
        return false;
    if (onWayland())
        return VantrePopupWindowPlasma::blurAvailable();
    return !VantreSessionPlatform::onXWayland();
}

Qt::WindowFlags flagsFor(VantrePopupWindow::Mode mode)
{
    if (mode == VantrePopupWindow::Mode::Popup)
        return Qt::Popup | Qt::FramelessWindowHint;
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}
} // namespace

VantrePopupWindow::Mode VantrePopupWindow::defaultMode()
{
    // On XWayland a grab reaches no window of the compositor's own, so the popup there is a managed window too.
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    return x11 && !VantreSessionPlatform::onXWayland() ? Mode::Popup : Mode::ToolWindow;
}

VantrePopupWindow::VantrePopupWindow(QQuickItem *content, const QSize &contentSize, Mode mode, QWidget *parent)
    : QWidget(parent, flagsFor(mode))
    , m_mode(mode)
    , m_contentSize(contentSize)
    , m_content(content)
    , m_plasma(std::make_unique<VantrePopupWindowPlasma>())
{
    VantrePopupAccessibility::install();
    // The press that closes the popup must not go on to the widget beneath it (our own tray icon).
    setAttribute(Qt::WA_NoMouseReplay);
    setAttribute(Qt::WA_ShowWithoutActivating, false);

    QQmlEngine *engine = content ? qmlEngine(content) : nullptr;
    m_quick = new PopupQuickWidget(
        engine, this, [this] { closePopup(CloseReason::Escape); },
        [this](const QPoint &position) { return contentRect().contains(position); },
        [this] {
            closePopup(CloseReason::OutsideClick);
            // The user aimed at the window that the margin lets show: it gets the click once the grab is gone.
            VantrePopupWindowX11Shape::replayClick();
        });
    m_quick->setFocusPolicy(Qt::StrongFocus);
    m_quick->setFocus();

    if (m_content) {
        m_content->setParent(this);
        m_content->setParentItem(m_quick->quickWindow()->contentItem());
    }
    applyTranslucency(wantsTranslucency());
    m_grabRetry.setSingleShot(true);
    connect(&m_grabRetry, &QTimer::timeout, this, &VantrePopupWindow::retryGrab);
    QPointer<VantrePopupWindow> self(this);
    m_focusKeeper = std::make_unique<VantreFocusKeeper>(
        [self] { return self && self->isVisible() ? quintptr(self->winId()) : quintptr(0); },
        [self] {
            if (self && self->m_focusReclaims++ < focusReclaimLimit)
                self->reclaimFocus();
        });
    layoutContent(m_contentSize);
}

void VantrePopupWindow::applyTranslucency(bool translucent)
{
    // Over a compositor the window has an alpha channel and room around the content for the frame's shadow.
    // Without one a transparent window would show black, so it stays opaque and exactly as large as the content.
    m_translucent = translucent;
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    m_quick->setAttribute(Qt::WA_AlwaysStackOnTop, translucent);
    m_quick->setClearColor(translucent ? QColor(Qt::transparent) : QColor(Qt::white));
    const QMarginsF margins = translucent ? VantrePopoverFrame::shadowMargins : QMarginsF();
    m_margins = QMargins(int(std::ceil(margins.left())), int(std::ceil(margins.top())), int(std::ceil(margins.right())),
        int(std::ceil(margins.bottom())));
    if (m_content) {
        m_content->setPosition(QPointF(m_margins.left(), m_margins.top()));
        // The surface draws the frame that suits the window: one without alpha cannot show translucency.
        VantreEnvironment::of(m_content)->setReduceTransparency(!translucent);
    }
}

VantrePopupWindow::~VantrePopupWindow()
{
    if (m_keepingFocus)
        qApp->removeNativeEventFilter(m_focusKeeper.get());
    // The item goes before the scene it sits in.
    delete m_content.data();
}

QRect VantrePopupWindow::contentRect() const
{
    return rect().marginsRemoved(m_margins);
}

void VantrePopupWindow::layoutContent(const QSize &size)
{
    if (m_content)
        m_content->setSize(size);
    setFixedSize(size.grownBy(m_margins));
}

QRect VantrePopupWindow::availableGeometry(QScreen *screen)
{
    if (!screen)
        return QRect();
    if (onWayland()) {
        if (const auto plasma = VantrePlasmaWorkArea::instance()->availableGeometry(screen->name()))
            return plasma->intersected(screen->geometry());
    }
    return screen->availableGeometry();
}

void VantrePopupWindow::placeAt(const QPoint &anchor)
{
    QScreen *target = QGuiApplication::screenAt(anchor);
    if (!target)
        target = QGuiApplication::primaryScreen();
    if (!target)
        return;
    // Only a screen too short for the content shortens it; the content scrolls inside what is left.
    QSize size = m_contentSize;
    const QRect available = availableGeometry(target);
    const int room = available.height() - 2 * VantrePopupPlacement::edgeGap;
    size.setHeight(std::max(1, std::min(size.height(), room)));
    layoutContent(size);
    const QRect frame = VantrePopupPlacement::place(anchor, size, target->geometry(), available);
    move(frame.topLeft() - QPoint(m_margins.left(), m_margins.top()));
    m_placedAt = frame.topLeft() - QPoint(m_margins.left(), m_margins.top());
    m_placedBelow = frame.top() > anchor.y();
    m_placed = true;
}

void VantrePopupWindow::showAt(const QPoint &anchor)
{
    m_anchor = anchor;
    if (!isVisible()) {
        // The compositor may have come (an autostart that ran before it) or gone since the window was made. An
        // alpha channel is chosen when the native window is made, so a change makes it anew.
        VantreDesktopSettings *desktop = VantreDesktopSettings::instance();
        desktop->refreshCompositor();
        const bool translucent = wantsTranslucency();
        if (translucent != m_translucent) {
            if (testAttribute(Qt::WA_WState_Created))
                destroy();
            applyTranslucency(translucent);
        }
    }
    placeAt(anchor);
    const bool grabbing = m_mode == Mode::Popup && QGuiApplication::platformName() == QLatin1String("xcb");
    if (!isVisible()) {
        // Asked before showing, while we hold no grab of our own: Qt's grab on show fails silently when another
        // client holds the pointer, so then it is taken again once that client lets go.
        const bool inputFree = !grabbing || VantrePopupWindowX11::inputGrabbable().value_or(true);
        m_pendingReason = CloseReason::None;
        m_focusReclaims = 0;
        if (grabbing && !m_keepingFocus) {
            qApp->installNativeEventFilter(m_focusKeeper.get());
            m_keepingFocus = true;
        }
        show();
        m_grabRetry.stop();
        m_grabAttempts = 0;
        if (!inputFree)
            m_grabRetry.start(grabRetryIntervalMs);
    }
    raise();
    activateWindow();
    m_quick->setFocus(Qt::PopupFocusReason);
    if (m_mode == Mode::ToolWindow)
        VantrePopupWindowXWayland::requestActivation(winId());
    if (onWayland())
        placeOnWayland();
    if (m_mode == Mode::ToolWindow && onWayland() && !VantrePopupWindowPlasma::available()
        && VantrePopupWindowSway::available()) {
        // The window maps with its first frame, a moment after show(); a move that arrives before is lost.
        for (int delayMs : { 0, 60, 250 }) {
            QTimer::singleShot(delayMs, this, [this] {
                if (isVisible())
                    VantrePopupWindowSway::moveOwnWindows(m_placedAt, m_placedBelow, VantrePopupPlacement::gap);
            });
        }
    }
}

void VantrePopupWindow::placeOnWayland()
{
    QWindow *window = windowHandle();
    if (!window)
        return;
    // The shadow's margin lets the pointer through to what it shows. On Wayland a window's mask is only its input
    // region; on X11 it would cut the drawing too, so X11 has its own.
    window->setMask(QRegion(contentRect()));
    if (m_plasma->place(window, m_placedAt) && m_translucent)
        m_plasma->setBlurRegion(window, contentRect());
}

void VantrePopupWindow::retryGrab()
{
    QWindow *window = windowHandle();
    if (!isVisible() || !window)
        return;
    // Our own grab failed, so we hold none and the question is fair.
    if (!VantrePopupWindowX11::inputGrabbable().value_or(true)) {
        if (++m_grabAttempts < grabRetryLimit)
            m_grabRetry.start(grabRetryIntervalMs);
        return;
    }
    window->setKeyboardGrabEnabled(true);
    window->setMouseGrabEnabled(true);
}

void VantrePopupWindow::reclaimFocus()
{
    if (!isVisible())
        return;
    VantrePopupWindowX11::takeInputFocus(winId());
    activateWindow();
    m_quick->setFocus(Qt::PopupFocusReason);
    // Whoever moved the focus may have held the pointer meanwhile (a shell's menu): take the grab again once
    // it is free.
    m_grabAttempts = 0;
    m_grabRetry.start(grabRetryIntervalMs);
}

void VantrePopupWindow::closePopup(CloseReason reason)
{
    if (!isVisible())
        return;
    m_pendingReason = reason;
    hide();
}

bool VantrePopupWindow::closedByUserWithin(qint64 msecs) const
{
    const bool byUser = m_lastCloseReason == CloseReason::OutsideClick || m_lastCloseReason == CloseReason::Deactivated;
    return byUser && m_sinceClose.isValid() && m_sinceClose.elapsed() < msecs;
}

void VantrePopupWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        closePopup(CloseReason::Escape);
        return;
    }
    QWidget::keyPressEvent(event);
}

void VantrePopupWindow::mousePressEvent(QMouseEvent *event)
{
    // QWidget closes a Qt::Popup on a press outside its rectangle.
    if (!rect().contains(event->position().toPoint()))
        m_pendingReason = CloseReason::OutsideClick;
    QWidget::mousePressEvent(event);
}

void VantrePopupWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateInputRegion();
    // The window follows the content's height as soon as it changes, often from inside the scene's own polish
    // and binding updates. A shown QQuickWidget renders, and so polishes the scene again, the moment it is
    // resized, which would re-enter those bindings; so a shown window passes its new size on once control is back
    // in the event loop.
    if (!isVisible()) {
        m_quick->setGeometry(rect());
        return;
    }
    if (m_quickResizePending)
        return;
    m_quickResizePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_quickResizePending = false;
            m_quick->setGeometry(rect());
        },
        Qt::QueuedConnection);
}

void VantrePopupWindow::updateInputRegion()
{
    if (!testAttribute(Qt::WA_WState_Created))
        return;
    const qreal ratio = devicePixelRatioF();
    const QRect content = contentRect();
    const QRect native(QPointF(content.topLeft() * ratio).toPoint(), QSizeF(content.size() * ratio).toSize());
    VantrePopupWindowX11Shape::setInputRegion(winId(), native);
}

void VantrePopupWindow::showEvent(QShowEvent *event)
{
    m_wasActive = false;
    m_quick->setGeometry(rect());
    // Before the window maps: the frame draws its own shadow inside the margin, and a compositor's around the
    // whole window would darken the desktop there.
    VantrePopupWindowX11Shape::suppressCompositorShadow(winId());
    updateInputRegion();
    if (m_mode == Mode::ToolWindow)
        VantrePopupWindowXWayland::skipTaskbarAndPager(winId());
    QWidget::showEvent(event);
    if (m_translucent && windowHandle())
        VantreBlurBehind::setBlurBehind(windowHandle(), true);
}

void VantrePopupWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_grabRetry.stop();
    m_plasma->release();
    if (m_keepingFocus) {
        qApp->removeNativeEventFilter(m_focusKeeper.get());
        m_keepingFocus = false;
    }
    // QApplication closes popups on its own (a press outside, another popup); those count as the user leaving.
    const CloseReason reason = m_pendingReason == CloseReason::None ? CloseReason::Deactivated : m_pendingReason;
    m_pendingReason = CloseReason::None;
    m_lastCloseReason = reason;
    m_sinceClose.restart();
    Q_EMIT closed(reason);
}

bool VantrePopupWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate) {
        m_wasActive = true;
    } else if (event->type() == QEvent::WindowDeactivate && m_mode == Mode::ToolWindow) {
        // Only a window that had the focus can lose it; a compositor that never activates us must not close
        // the popup the moment it opens.
        if (m_wasActive)
            closePopup(CloseReason::Deactivated);
    }
    return QWidget::event(event);
}
