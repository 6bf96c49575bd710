#pragma once

#include <optional>

// X11 facts the popup needs that Qt does not tell: Qt 6.4 reports an XInput2 grab as taken even when the
// server answered AlreadyGrabbed, so whether another client holds the pointer or keyboard is asked here.
namespace VantrePopupWindowX11 {

// Whether no client holds an active grab on the pointer or the keyboard right now (a panel holds the pointer
// while a button it took is down). Tried with a grab that is released at once, so only call it while this
// process holds no grab itself. nullopt off X11 or without xcb.
std::optional<bool> inputGrabbable();

} // namespace VantrePopupWindowX11
