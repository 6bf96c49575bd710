#pragma once

#ifdef VANTRE_HAVE_XCB
#include <xcb/xcb.h>

// The small synchronous X11 queries the shell's X11 parts (popup focus, panel colour) share.
namespace VantreXcb {

// The atom named `name`, or XCB_ATOM_NONE when no client has interned it yet (then no window carries it).
xcb_atom_t atom(xcb_connection_t *connection, const char *name);

// Whether the window's _NET_WM_WINDOW_TYPE lists _NET_WM_WINDOW_TYPE_DOCK: a panel.
bool isDock(xcb_connection_t *connection, xcb_window_t window);

} // namespace VantreXcb
#endif
