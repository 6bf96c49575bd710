#include "VantrePopupWindowX11.h"

#include <QGuiApplication>

#ifdef VANTRE_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

std::optional<bool> VantrePopupWindowX11::inputGrabbable()
{
#ifdef VANTRE_HAVE_XCB
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return std::nullopt;
    const xcb_window_t root = screen->root;

    auto *pointer = xcb_grab_pointer_reply(connection,
        xcb_grab_pointer(
            connection, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    const bool pointerFree = pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(pointer);
    if (pointerFree)
        xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);

    auto *keyboard = xcb_grab_keyboard_reply(connection,
        xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    const bool keyboardFree = keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(keyboard);
    if (keyboardFree)
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    xcb_flush(connection);
    return pointerFree && keyboardFree;
#else
    return std::nullopt;
#endif
}
