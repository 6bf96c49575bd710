#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the tray popup goes. Hosts report the point of a click only as a hint: some send (0, 0), some
// panel-relative values, so a hint far from the pointer loses to the pointer.
namespace VantrePopupPlacement {

// How far (in logical pixels, along either axis) a hint may lie from the pointer and still be believed.
inline constexpr int pointerTolerance = 96;
// Space between the anchor and the popup's edge.
inline constexpr int gap = 4;
// Space kept between the popup and the edges of the available area (the screen's edges, a panel's edge), so its
// outline always has desktop around it.
inline constexpr int edgeGap = 6;
// Coordinates from outside (a panel's click position) are clamped to this magnitude before any arithmetic, so
// sums and differences with screen sizes stay far from int's limits; no screen is this large.
inline constexpr int coordinateLimit = 1 << 20;

// `x` and `y` clamped into [-coordinateLimit, coordinateLimit].
QPoint clamped(qint64 x, qint64 y);
inline QPoint clamped(const QPoint &point)
{
    return clamped(point.x(), point.y());
}

QPoint anchor(const QPoint &hint, const QPoint &pointer);

// The popup's frame: centred horizontally on the anchor, hanging below it, or standing above it when the anchor
// lies in the lower half of the screen (a bottom panel), then moved inside the available geometry, edgeGap off its
// edges. A popup larger than the available area keeps its top-left corner inside it. `size` is the popup's visible
// frame; a window that draws a shadow around it grows by its margins afterwards.
QRect place(const QPoint &anchor, const QSize &size, const QRect &screenGeometry, const QRect &availableGeometry);

// Where a tray usually sits when nothing says where the item is (a menu entry opened the popup, and the pointer
// cannot be asked): the far end of the panel that the available geometry leaves room for, on the panel's
// middle line, as a click there would be. Horizontal panels keep the tray at their right end, vertical ones at
// their bottom end; with no room for a panel at all, the screen's top-right corner.
QPoint trayCorner(const QRect &screenGeometry, const QRect &availableGeometry);

} // namespace VantrePopupPlacement
