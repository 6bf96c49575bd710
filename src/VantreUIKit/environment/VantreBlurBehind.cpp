/*
 * Keeps a blur hint on one window in step with the enabled flag. Changes of window, of the flag
 * and of the native surface all lead to apply, which compares the wanted state with m_applied, the
 * state last written with success, and calls setBlurBehind when they differ.
 */
#include "VantreBlurBehind.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>

#ifdef VANTRE_HAVE_XCB
#include <xcb/xcb.h>
#endif

VantreBlurBehind::VantreBlurBehind(QObject *parent)
    : QObject(parent)
{
}

VantreBlurBehind::~VantreBlurBehind()
{
    if (m_applied && m_window)
        setBlurBehind(m_window, false);
}

void VantreBlurBehind::setWindow(QWindow *window)
{
    if (m_window == window)
        return;
    // The old window loses its hint before the pointer moves on, since nothing would remove it
    // afterwards.
    if (m_applied && m_window)
        setBlurBehind(m_window, false);
    m_applied = false;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window) // the native window may only be made later, when the window is shown
        window->installEventFilter(this);
    apply();
    Q_EMIT windowChanged();
}

bool VantreBlurBehind::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::PlatformSurface
        && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated) {
        m_applied = false; // a new native window has none of our properties
        apply();
    }
    return QObject::eventFilter(watched, event);
}

void VantreBlurBehind::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    apply();
    Q_EMIT enabledChanged();
}

void VantreBlurBehind::apply()
{

    if (!m_window)
        return;
    // m_applied changes only on success. While the native window is missing the call fails, the
    // difference remains, and the next apply tries again.
    if (m_enabled != m_applied && setBlurBehind(m_window, m_enabled))
        m_applied = m_enabled;
}

bool VantreBlurBehind::setBlurBehind(QWindow *window, bool enable)
{
#ifdef VANTRE_HAVE_XCB
    // The handle is checked before winId is called below, because winId would create a native
    // window where none exists.
    if (!window || !window->handle() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    static const char name[] = "_KDE_NET_WM_BLUR_BEHIND_REGION";
    // Waits for the server's answer. The 0 asks it to create the atom if it is new, and the reply
    // must be freed here.
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
    if (!reply)
        return false;
    const xcb_atom_t atom = reply->atom;
    free(reply);
    const auto id = xcb_window_t(window->winId());
    if (enable)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom, XCB_ATOM_CARDINAL, 32, 0, nullptr);
    else
        xcb_delete_property(connection, id, atom);
    xcb_flush(connection);
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(enable);
    return false;
#endif
}
