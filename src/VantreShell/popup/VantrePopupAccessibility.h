#pragma once

// Screen readers find an application's windows among the children of its accessible root. Qt leaves every
// Qt::Popup window out of that list (it expects a popup to be a menu reached from the window that opened it)
// and puts in the hidden scene window of each QQuickWidget, which has no children of its own. A tray popup has
// no window that opened it, so it would be unreachable and the root would show one empty frame.
namespace VantrePopupAccessibility {

// Replaces the application's accessible root with one that lists every shown top-level window, popups
// included, and no QQuickWidget scene windows. The factory is installed once per process; a root Qt made
// before it is dropped for one of ours. Safe before the application object exists; the popup window calls it
// too.
void install();

} // namespace VantrePopupAccessibility
