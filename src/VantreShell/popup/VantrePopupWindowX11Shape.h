#pragma once

#include <QRect>
#include <QtGlobal>

// The popup's window over an X11 compositor: the window is larger than what it shows (a transparent margin holds
// the frame's own soft shadow), so a compositor must not draw a shadow of its own around the whole rectangle, and
// the margin must not take the pointer away from the windows it lets show through.
namespace VantrePopupWindowX11Shape {

// Sets _COMPTON_SHADOW to 0 on the window, which compositors of the compton family read as "draw no shadow";
// call it before the window is mapped, since they decide at map time. False off X11 or without xcb.
bool suppressCompositorShadow(quintptr window);

// Makes only `visible` (window coordinates) take pointer input: a press in the rest of the window goes to the
// window beneath it. False off X11, without xcb or without the server's SHAPE extension.
bool setInputRegion(quintptr window, const QRect &visible);

// Hands a left click at the pointer's place now on to whatever window is there once every pointer button is up:
// the popup's grab took the press that the user aimed at a window the margin let show. Asks the server by XTEST;
// polls for the release from the event loop, and gives up after a second. False when it cannot be done here (off
// X11, without xcb-xtest or the XTEST extension).
bool replayClick();

} // namespace VantrePopupWindowX11Shape
