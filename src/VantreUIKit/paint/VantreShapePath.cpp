#include "VantreShapePath.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// Where a circular corner of radius r crosses its diagonal, measured from either edge: r × (1 - 1/√2).
constexpr double circularDiagonal = 1.0 - M_SQRT1_2;
// The continuous corner crosses its diagonal a little inside that point, so it looks the same size.
constexpr double continuousDiagonal = 0.2915;
constexpr int samplesPerCorner = 24;

// x = cx + sx·e·|cos t|^(2/n), y = cy + sy·e·|sin t|^(2/n), for t from 0 to π/2 or back.
void addCorner(QPainterPath &path, QPointF centre, double sx, double sy, double e, double n, bool fromHorizontalEdge)
{
    const double p = 2.0 / n;
    for (int i = 0; i <= samplesPerCorner; ++i) {
        double t = M_PI_2 * double(i) / samplesPerCorner;
        if (fromHorizontalEdge)
            t = M_PI_2 - t;
        const double x = centre.x() + sx * e * std::pow(std::cos(t), p);
        const double y = centre.y() + sy * e * std::pow(std::sin(t), p);
        if (path.elementCount() == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
}

} // namespace

namespace VantreShapePath {

QPainterPath roundedRect(const QRectF &rect, qreal radius, bool continuous)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    if (radius <= 0.0) {
        path.addRect(rect);
        return path;
    }
    const double half = std::min(rect.width(), rect.height()) / 2.0;
    if (!continuous) {
        const double r = std::min<double>(radius, half);
        path.addRoundedRect(rect, r, r);
        return path;
    }
    const double e = std::min(continuousExtent * radius, half);
    const double k = continuousDiagonal * radius / e;
    if (k >= circularDiagonal) {
        // No room for the long bend: the corner is (at most) a circular arc.
        path.addRoundedRect(rect, e, e);
        return path;
    }
    // The exponent that puts the diagonal point at k·e from the edges: e·(1 - 2^(-1/n)) = k·e.
    const double n = -1.0 / std::log2(1.0 - k);
    const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    // Clockwise from the top edge: top-right, bottom-right, bottom-left, top-left; the edges join them.
    addCorner(path, { r - e, t + e }, +1, -1, e, n, true);
    addCorner(path, { r - e, b - e }, +1, +1, e, n, false);
    addCorner(path, { l + e, b - e }, -1, +1, e, n, true);
    addCorner(path, { l + e, t + e }, -1, -1, e, n, false);
    path.closeSubpath();
    return path;
}

QPainterPath insetRoundedRect(const QRectF &rect, qreal radius, qreal inset, bool continuous)
{
    const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
    return roundedRect(inner, radius > 0.0 ? std::max<qreal>(radius - inset, 0.0) : 0.0, continuous);
}

} // namespace VantreShapePath
