#pragma once

#include <QtGlobal>

// The popup as a managed X11 window, where grabs cannot work (XWayland under GNOME Shell: a grab does not reach
// the compositor's own surfaces, and an override-redirect window gets no keyboard). The window manager then
// has to be told what kind of window it is, and asked to give it the focus in a way it honours.
namespace VantrePopupWindowXWayland {

// Adds _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER to the unmapped window's _NET_WM_STATE, so the
// window manager lists it in no dash, overview or window switcher. False off X11 or without xcb.
bool skipTaskbarAndPager(quintptr window);

// Asks the window manager to activate the mapped window on the pager's behalf (_NET_ACTIVE_WINDOW, source 2):
// a request from the application itself is weighed against focus-stealing rules, and a popup opened from a
// panel's menu or a D-Bus call has no user time of its own to win with. False off X11 or without xcb.
bool requestActivation(quintptr window);

} // namespace VantrePopupWindowXWayland
