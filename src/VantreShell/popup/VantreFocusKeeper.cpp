#include "VantreFocusKeeper.h"

#include "VantrePopupWindowX11.h"

#include <QCoreApplication>
#include <QMetaObject>

#ifdef VANTRE_HAVE_XCB
#include <xcb/xcb.h>
#endif

VantreFocusKeeper::VantreFocusKeeper(std::function<quintptr()> window, std::function<void()> onKept)
    : m_window(std::move(window))
    , m_onKept(std::move(onKept))
{
}

bool VantreFocusKeeper::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
#ifdef VANTRE_HAVE_XCB
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_FOCUS_OUT)
        return false;
    const auto *focusOut = reinterpret_cast<const xcb_focus_out_event_t *>(event);
    // Focus moving inside our own window changes nothing, and Qt ignores the pointer's own events. A shell that
    // grabs the keyboard for its menu sends a FocusOut in grab mode while the focus stays with us; Qt takes that
    // for a loss of focus too, so it is judged like any other.
    if (focusOut->event != m_window() || focusOut->detail == XCB_NOTIFY_DETAIL_INFERIOR
        || focusOut->detail == XCB_NOTIFY_DETAIL_POINTER)
        return false;
    if (VantrePopupWindowX11::focusOnManagedWindow() != false)
        return false;
    QMetaObject::invokeMethod(qApp, m_onKept, Qt::QueuedConnection);
    return true;
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    return false;
#endif
}
