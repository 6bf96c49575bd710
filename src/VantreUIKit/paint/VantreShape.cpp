/*
 * Holds the look of a rounded rectangle and paints it in two layers: a gradient or plain fill,
 * then an outline on top. Each setter ignores an unchanged value, otherwise stores it, requests a
 * repaint and emits its signal. Nothing is drawn from a setter; paint reads the stored values and
 * builds the paths from the current size.
 */
#include "VantreShape.h"

#include "VantreShapePath.h"

#include <QLinearGradient>
#include <QPainter>

VantreShape::VantreShape(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void VantreShape::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    update();
    Q_EMIT radiusChanged();
}

void VantreShape::setContinuous(bool continuous)
{
    if (m_continuous == continuous)
        return;
    m_continuous = continuous;
    update();
    Q_EMIT continuousChanged();
}

void VantreShape::setFillColor(const QColor &color)
{
    if (m_fillColor == color)
        return;
    m_fillColor = color;
    update();
    Q_EMIT fillColorChanged();
}

void VantreShape::setGradient(const QVariantList &colors)
{
    QList<QColor> parsed;
    for (const QVariant &value : colors) {
        // QML hands over colour values, or colour strings such as "#3a8ef6".
        const QColor color = value.value<QColor>();
        // An unreadable entry becomes transparent instead of being dropped, so the other colours
        // keep their places in the spread.
        parsed.append(color.isValid() ? color : QColor(Qt::transparent));
    }
    // Compares parsed colours, so another spelling of the same list changes nothing and the getter
    // keeps returning the earlier one.
    if (parsed == m_gradientColors && colors.size() == m_gradient.size())
        return;
    m_gradient = colors;
    m_gradientColors = parsed;
    update();
    Q_EMIT gradientChanged();
}

void VantreShape::setGradientStart(QPointF point)
{
    if (m_gradientStart == point)
        return;
    m_gradientStart = point;
    update();
    Q_EMIT gradientChanged();
}

void VantreShape::setGradientEnd(QPointF point)
{
    if (m_gradientEnd == point)
        return;
    m_gradientEnd = point;
    update();
    Q_EMIT gradientChanged();
}

void VantreShape::setStrokeColor(const QColor &color)
{
    if (m_strokeColor == color)
        return;
    m_strokeColor = color;
    update();
    Q_EMIT strokeColorChanged();
}

void VantreShape::setStrokeWidth(qreal width)
{
    if (qFuzzyCompare(m_strokeWidth, width))
        return;
    m_strokeWidth = width;
    update();
    Q_EMIT strokeWidthChanged();
}

void VantreShape::paint(QPainter *painter)
{
    const QRectF bounds(0, 0, width(), height());
    if (bounds.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);

    // Only an empty list falls back to fillColor; a gradient of transparent colours still replaces
    // it.
    if (!m_gradientColors.isEmpty()) {
        QLinearGradient gradient(QPointF(m_gradientStart.x() * bounds.width(), m_gradientStart.y() * bounds.height()),
            QPointF(m_gradientEnd.x() * bounds.width(), m_gradientEnd.y() * bounds.height()));
        const qsizetype count = m_gradientColors.size();
        // Three colours land at 0, 0.5 and 1. A single colour gets its stop at 0, avoiding a
        // division by zero, and fills the whole shape.
        for (qsizetype i = 0; i < count; ++i)
            gradient.setColorAt(count == 1 ? 0.0 : double(i) / double(count - 1), m_gradientColors.at(i));
        painter->setBrush(gradient);
        painter->drawPath(VantreShapePath::roundedRect(bounds, m_radius, m_continuous));
    } else if (m_fillColor.alpha() > 0) {
        painter->setBrush(m_fillColor);
        painter->drawPath(VantreShapePath::roundedRect(bounds, m_radius, m_continuous));
    }

    if (m_strokeWidth > 0.0 && m_strokeColor.alpha() > 0) {
        // Centre the pen half its width inside the edge: the stroke covers exactly the outermost strokeWidth.
        QPen pen(m_strokeColor, m_strokeWidth);
        // Mitred joins keep the outline's corners square when the radius is 0.
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // A stroke of width 2 runs along a path 1 inside the edge and so covers 0 to 2.
        painter->drawPath(VantreShapePath::insetRoundedRect(bounds, m_radius, m_strokeWidth / 2.0, m_continuous));
    }
}
