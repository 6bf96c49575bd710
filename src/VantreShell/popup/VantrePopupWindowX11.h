#pragma once

#include <QtGlobal>

#include <optional>

// X11 facts the popup needs that Qt does not tell: Qt 6.4 reports an XInput2 grab as taken even when the
// server answered AlreadyGrabbed, so whether another client holds the pointer or keyboard is asked here.
namespace VantrePopupWindowX11 {

// Whether no client holds an active grab on the pointer or the keyboard right now (a panel holds the pointer
// while a button it took is down). Tried with a grab that is released at once, so only call it while this
// process holds no grab itself. nullopt off X11 or without xcb.
std::optional<bool> inputGrabbable();

// Whether the X input focus is on a window that the window manager manages (it or an ancestor carries
// WM_STATE): the user moved to another application's window. False while the focus is on nothing, the root,
// or a window of the desktop's own (a shell's stage or its "no focus" window, an override-redirect menu).
// nullopt off X11 or without xcb.
std::optional<bool> focusOnManagedWindow();

// Gives window the input focus at once. A focus request stamped with an older event time than the last
// focus change is ignored by the server, and a shell that moved the focus after its own menu closed stamps
// a later time than any event we saw.
void takeInputFocus(quintptr window);

} // namespace VantrePopupWindowX11
