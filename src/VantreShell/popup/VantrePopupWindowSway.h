#pragma once

#include <QPoint>

// Where the compositor is sway: xdg-shell lets no client place its own window, so a popup would float in the
// middle of the output; sway's IPC (the socket named by SWAYSOCK) can move it to where the bar's item is.
// Other Wayland compositors offer nothing of the kind to an ordinary window.
namespace VantrePopupWindowSway {

// Whether SWAYSOCK names a socket we can talk to.
bool available();

// Asks sway to move this process's windows so that their top-left corner is at topLeft (layout coordinates,
// which are Qt's logical ones on Wayland). Under a bar at the top (underTopBar), only x is taken from topLeft
// and the window goes `gap` below the top of the workspace, which sway keeps clear of its bars: no client is
// told how tall a bar is. Sends the command and does not wait for the answer; false when the socket could not
// be reached.
bool moveOwnWindows(const QPoint &topLeft, bool underTopBar, int gap);

} // namespace VantrePopupWindowSway
