/*
 * Draws one named glyph centred in a Qt Quick item and keeps the implicit size in step with it.
 * Each setter returns early on an unchanged value; otherwise it stores the value, schedules a
 * repaint and emits its signal last, so handlers read the new state.
 */
#include "VantreSymbol.h"

#include "VantreGlyphs.h"

#include <QPainter>

#include <cmath>

VantreSymbol::VantreSymbol(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void VantreSymbol::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    updateImplicitSize();
    update();
    Q_EMIT nameChanged();
}

void VantreSymbol::setPointSize(qreal pointSize)
{
    if (qFuzzyCompare(m_pointSize, pointSize))
        return;
    m_pointSize = pointSize;
    updateImplicitSize();
    update();
    Q_EMIT pointSizeChanged();
}

void VantreSymbol::setWeight(int weight)
{
    if (m_weight == weight)
        return;
    m_weight = weight;
    updateImplicitSize();
    update();
    Q_EMIT weightChanged();
}

void VantreSymbol::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    // The tint plays no part in naturalSize, so the implicit size needs no update.
    update();
    Q_EMIT colorChanged();
}

bool VantreSymbol::isValid() const
{
    return VantreGlyphs::exists(m_name);
}

void VantreSymbol::paint(QPainter *painter)
{
    VantreGlyphs::paintAtPointSize(
        painter, m_name, QPointF(width() / 2.0, height() / 2.0), m_pointSize, m_color, m_weight);
}

void VantreSymbol::updateImplicitSize()
{
    const QSizeF natural = VantreGlyphs::naturalSize(m_name, m_pointSize, m_weight);
    if (natural.isEmpty())
        setImplicitSize(0, 0);
    else
        setImplicitSize(std::ceil(natural.width()), std::ceil(natural.height()));
}
