/*
 * Asks the X server who holds the input and where the focus is, and can hand the focus to a
 * window. The two queries wait for the server's replies and keep nothing between calls, so an
 * answer describes only the moment it was given. They return nullopt when there is no X11
 * connection to ask, which keeps "cannot tell" apart from "no". The focus change is sent without
 * waiting for a result.
 */
#include "VantrePopupWindowX11.h"

#include "VantreXcb.h"

#include <QGuiApplication>

#ifdef VANTRE_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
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

    // Asynchronous modes keep the server from freezing event delivery during the trial. A failed
    // request gives a null reply, which counts as not free. A grab this client already held would
    // be replaced here and then ended by the ungrab below.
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
    // The keyboard's ungrab may still sit in xcb's output buffer; unflushed, it would leave the
    // keyboard grabbed until something else is sent.
    xcb_flush(connection);
    return pointerFree && keyboardFree;
#else
    return std::nullopt;
#endif
}

#ifdef VANTRE_HAVE_XCB
using VantreXcb::qtConnection;
#endif

std::optional<bool> VantrePopupWindowX11::focusOnManagedWindow()
{
#ifdef VANTRE_HAVE_XCB
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return std::nullopt;
    auto *focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!focus)
        return std::nullopt;
    xcb_window_t window = focus->focus;
    std::free(focus);
    // These two values are markers, not windows, so they cannot be asked for properties.
    if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT)
        return false;
    // Windows of our own connection (the popup itself, whose WM_STATE Qt leaves behind) are not another
    // application's.
    const xcb_setup_t *setup = xcb_get_setup(connection);
    // The server gives each client one range of ids. With base 0x04a00000 and mask 0x001fffff,
    // window 0x04a00007 reduces to the base and is ours, while 0x04c00003 reduces to 0x04c00000
    // and is not.
    const auto ours = [setup](xcb_window_t w) { return (w & ~setup->resource_id_mask) == setup->resource_id_base; };
    // Only interned when some window carries it, and a window manager always sets it on what it manages.
    const xcb_atom_t wmState = VantreXcb::atom(connection, "WM_STATE");
    if (wmState == XCB_ATOM_NONE)
        return false;
    // Focus usually sits on the client window, sometimes on a child of it; walk up to the root.
    for (int depth = 0; depth < 32 && window != XCB_NONE; ++depth) {
        // A length of 0 fetches no data, but bytes_after still tells the full size: 8 for two
        // 32-bit values, 0 for an empty property.
        auto *property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, wmState, XCB_ATOM_ANY, 0, 0), nullptr);
        // A window manager's WM_STATE holds a state and an icon window; an empty one is a leftover.
        const bool managed = property && property->type != XCB_ATOM_NONE && property->bytes_after >= 8;
        std::free(property);
        // The first window with a filled WM_STATE settles the answer; its ancestors are not looked
        // at.
        if (managed)
            return !ours(window) && !VantreXcb::isDock(connection, window);
        auto *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree)
            return false;
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        std::free(tree);
        // The top of the tree was reached without a usable WM_STATE, so no window manager handles
        // this window.
        if (parent == root || parent == XCB_NONE)
            return false;
        window = parent;
    }
    return false;
#else
    return std::nullopt;
#endif
}

void VantrePopupWindowX11::takeInputFocus(quintptr window)
{
#ifdef VANTRE_HAVE_XCB
    xcb_connection_t *connection = qtConnection();
    if (!connection || !window)
        return;
    // The window must be viewable by now, or the server answers with a Match error that this call
    // does not report to its caller.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window), XCB_CURRENT_TIME);
    xcb_flush(connection);
#else
    Q_UNUSED(window);
#endif
}
