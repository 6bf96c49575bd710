#pragma once

#ifdef VANTRE_HAVE_XCB
#include <xcb/xcb.h>

// The small synchronous X11 queries the shell's X11 parts (popup focus, panel colour, the popup's shape,
// shadow and window states) share.
namespace VantreXcb {

// The X connection of Qt's xcb platform; null on any other platform.
xcb_connection_t *qtConnection();

// The atom named `name`, or XCB_ATOM_NONE when no client has interned it yet (then no window carries it).
xcb_atom_t atom(xcb_connection_t *connection, const char *name);
// The atom named `name`, interned when no client has yet (for a property this program sets);
// XCB_ATOM_NONE only when the server does not answer.
xcb_atom_t internedAtom(xcb_connection_t *connection, const char *name);

// Whether the window's _NET_WM_WINDOW_TYPE lists _NET_WM_WINDOW_TYPE_DOCK: a panel.
bool isDock(xcb_connection_t *connection, xcb_window_t window);

} // namespace VantreXcb
#endif
