/*
 * Gives the kit's animations as optionals that are empty under reduced motion, so callers handle
 * that case themselves.
 */
#include "VantreMotion.h"

#include <QPointF>

namespace VantreMotion {

std::optional<VantreAnimation> quick(bool reduceMotion)
{
    if (reduceMotion)
        return std::nullopt;
    return VantreAnimation { quickDuration };
}

std::optional<VantreAnimation> transition(bool reduceMotion)
{
    if (reduceMotion)
        return std::nullopt;
    return VantreAnimation { transitionDuration };
}

QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The curve starts at an implied (0, 0), so the first point is a control handle; the last must
    // be (1, 1).
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace VantreMotion
