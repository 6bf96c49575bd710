#pragma once

// Which of Qt's platforms the tray program runs on. Everywhere Qt's own choice stands, except GNOME's Wayland
// session: mutter lets no Wayland client place its own window nor keep it out of the dash, the overview and the
// window switcher, while an X11 window on its XWayland can be all that a popup needs.
namespace VantreSessionPlatform {

// Whether the session is GNOME on Wayland (XDG_SESSION_TYPE and XDG_CURRENT_DESKTOP say so).
bool isGnomeWayland();

// Call before the application object is made. When the user named no platform (QT_QPA_PLATFORM unset) and the
// session is GNOME on Wayland with an X display to reach, sets QT_QPA_PLATFORM to xcb for this process only: the
// variable is taken out again once the application object exists (see restoreEnvironment), so the programs it
// starts (a browser for a link) pick their own. Returns whether it did.
bool chooseBeforeApplication();

// Call once the application object exists: undoes what chooseBeforeApplication set.
void restoreEnvironment();

// Whether this process draws on an X server that a Wayland compositor runs (XWayland): there the X server knows
// the pointer only while it is over an X window, and grabs do not reach the compositor's own windows.
bool onXWayland();

} // namespace VantreSessionPlatform
