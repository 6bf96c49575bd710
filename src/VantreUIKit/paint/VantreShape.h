#pragma once

#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// A rounded rectangle painted with QPainter, so it looks the same on every scene graph backend (the software
// one included) and is drawn at the window's device pixel ratio.
//
// - radius, continuous: the corners (see VantreShapePath::roundedRect); radius 0 is a plain rectangle, a radius
//   of half the short side or more a stadium or circle.
// - fillColor, or gradient: a list of colours spread evenly from gradientStart to gradientEnd (points in units
//   of the item's size; default top edge to bottom edge). A non-empty gradient replaces fillColor.
// - strokeColor, strokeWidth: an outline drawn entirely inside the edge, so it never grows the shape.
//
// It repaints only when one of these, its size or the device pixel ratio changes.
class VantreShape : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool continuous READ continuous WRITE setContinuous NOTIFY continuousChanged)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY fillColorChanged)
    Q_PROPERTY(QVariantList gradient READ gradient WRITE setGradient NOTIFY gradientChanged)
    Q_PROPERTY(QPointF gradientStart READ gradientStart WRITE setGradientStart NOTIFY gradientChanged)
    Q_PROPERTY(QPointF gradientEnd READ gradientEnd WRITE setGradientEnd NOTIFY gradientChanged)
    Q_PROPERTY(QColor strokeColor READ strokeColor WRITE setStrokeColor NOTIFY strokeColorChanged)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)

public:
    explicit VantreShape(QQuickItem *parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    bool continuous() const { return m_continuous; }
    void setContinuous(bool continuous);
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor &color);
    QVariantList gradient() const { return m_gradient; }
    void setGradient(const QVariantList &colors);
    QPointF gradientStart() const { return m_gradientStart; }
    void setGradientStart(QPointF point);
    QPointF gradientEnd() const { return m_gradientEnd; }
    void setGradientEnd(QPointF point);
    QColor strokeColor() const { return m_strokeColor; }
    void setStrokeColor(const QColor &color);
    qreal strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(qreal width);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void radiusChanged();
    void continuousChanged();
    void fillColorChanged();
    void gradientChanged();
    void strokeColorChanged();
    void strokeWidthChanged();

private:
    qreal m_radius = 0.0;
    bool m_continuous = true;
    QColor m_fillColor = Qt::transparent;
    QVariantList m_gradient;
    QList<QColor> m_gradientColors;
    QPointF m_gradientStart { 0.0, 0.0 };
    QPointF m_gradientEnd { 0.0, 1.0 };
    QColor m_strokeColor = Qt::transparent;
    qreal m_strokeWidth = 0.0;
};
