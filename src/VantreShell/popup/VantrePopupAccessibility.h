#pragma once

// Screen readers find an application's windows among the children of its accessible root. Qt leaves every
// Qt::Popup window out of that list (it expects a popup to be a menu reached from the window that opened it)
// and puts in the hidden scene window of each QQuickWidget, which has no children of its own. A tray popup has
// no window that opened it, so it would be unreachable and the root would show one empty frame.
namespace VantrePopupAccessibility {

// Replaces the application's accessible root with one that lists every shown top-level window, popups
// included, and no QQuickWidget scene windows. Installed once per process; later calls do nothing. Call it
// before the accessibility bridge first asks for the root (before the event loop runs).
void install();

} // namespace VantrePopupAccessibility
