/*
 * Talks to the window manager through the EWMH conventions: a state property written on the window
 * before it is mapped, and an activation message sent to the root window afterwards. Both
 * functions need their atoms and return true once the request is sent; what the window manager
 * makes of it is not checked.
 */
#include "VantrePopupWindowXWayland.h"

#include "VantreXcb.h"

#include <QGuiApplication>

#ifdef VANTRE_HAVE_XCB
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using VantreXcb::qtConnection;
#endif

bool VantrePopupWindowXWayland::skipTaskbarAndPager(quintptr window)
{
#ifdef VANTRE_HAVE_XCB
    xcb_connection_t *connection = qtConnection();
    if (!connection || !window)
        return false;
    const xcb_atom_t state = VantreXcb::internedAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = VantreXcb::internedAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = VantreXcb::internedAtom(connection, "_NET_WM_STATE_SKIP_PAGER");
    // Checked before anything is written, so the window never gets only one of the two states.
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE || skipPager == XCB_ATOM_NONE)
        return false;
    // Qt writes its own states (above, for one) into the same property when it maps the window, keeping the ones
    // it finds there; so ours are added to what is there now.
    std::vector<xcb_atom_t> atoms;
    // The length counts 32-bit units, so this reads up to 64 atoms.
    auto *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, xcb_window_t(window), state, XCB_ATOM_ATOM, 0, 64), nullptr);
    // A property that is not set has format 0, and the list then starts empty.
    if (reply && reply->format == 32) {
        const auto *present = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        // The value's length is in bytes: 12 bytes hold 3 atoms.
        atoms.assign(present, present + xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t)));
    }
    std::free(reply);
    // Adding only what is absent makes a repeated call leave the list as it is.
    for (const xcb_atom_t wanted : { skipTaskbar, skipPager }) {
        if (std::find(atoms.begin(), atoms.end(), wanted) == atoms.end())
            atoms.push_back(wanted);
    }
    // Writing the property directly is for unmapped windows; once mapped, EWMH wants state changes
    // sent to the root as client messages.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window), state, XCB_ATOM_ATOM, 32,
        uint32_t(atoms.size()), atoms.data());
    xcb_flush(connection);
    return true;
#else
    Q_UNUSED(window);
    return false;
#endif
}

bool VantrePopupWindowXWayland::requestActivation(quintptr window)
{
#ifdef VANTRE_HAVE_XCB
    xcb_connection_t *connection = qtConnection();
    if (!connection || !window)
        return false;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t active = VantreXcb::internedAtom(connection, "_NET_ACTIVE_WINDOW");
    if (!screen || active == XCB_ATOM_NONE)
        return false;
    xcb_client_message_event_t event;
    // xcb_send_event copies a full 32 bytes, so the fields not set below must be zero.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = active;
    event.data.data32[0] = 2; // source: a pager
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = XCB_NONE;
    // The event names the popup but goes to the root, where the window manager listens with these
    // masks.
    xcb_send_event(connection, 0, screen->root,
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
    return true;
#else
    Q_UNUSED(window);
    return false;
#endif
}
