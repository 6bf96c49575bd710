#pragma once

#include <QPainterPath>
#include <QRectF>

// Outlines of the kit's rounded rectangles.
namespace VantreShapePath {

// How far along each edge a continuous corner of radius r bends: 1.528 × r. The edge stays straight up to there.
inline constexpr double continuousExtent = 1.528;

// A rounded rectangle. With continuous corners each corner is a superellipse quadrant that meets the straight
// edges with zero curvature (no visible "kink" where edge and arc join, unlike a circular arc) and passes
// through the point a circular corner of the same radius would pass through at 45 degrees, so it reads as the
// same roundness. Where the rectangle is too small for that (short sides, pill shapes) the corners tighten
// smoothly towards circular arcs; a radius of half the short side or more gives a stadium or a circle.
// A radius of 0 or less gives the plain rectangle; an empty rectangle gives an empty path.
QPainterPath roundedRect(const QRectF &rect, qreal radius, bool continuous = true);

// The outline inset by `inset` on every side, with the radius reduced by the same amount: the centre line of a
// stroke of width 2 × inset drawn inside roundedRect(rect, radius).
QPainterPath insetRoundedRect(const QRectF &rect, qreal radius, qreal inset, bool continuous = true);

} // namespace VantreShapePath
