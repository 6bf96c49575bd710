#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The soft drop shadow of a rounded rectangle, painted on the CPU so it works on the software scene graph.
//
// The item is larger than the shape that casts the shadow by `extent` on every side (room for the blur and the
// offset), so place it with anchors.fill: caster; anchors.margins: -extent, and put it behind the caster:
//
//     VantreShadow { anchors.fill: tile; anchors.margins: -extent; z: -1
//                    radius: 8; color: "#3d0a50a0"; blur: 4; offsetY: 2 }
//
// blur is the shadow's blur radius in points: a Gaussian of standard deviation blur / 2, as CSS and the
// desktop toolkits use it. The blurred image is cached and rebuilt only when an input, the size or the device
// pixel ratio changes. A fully transparent colour paints nothing. With knockout the shadow leaves the casting
// shape clear.
class VantreShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(bool continuous READ continuous WRITE setContinuous NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY changed)
    Q_PROPERTY(qreal offsetX READ offsetX WRITE setOffsetX NOTIFY changed)
    Q_PROPERTY(qreal offsetY READ offsetY WRITE setOffsetY NOTIFY changed)
    Q_PROPERTY(bool knockout READ knockout WRITE setKnockout NOTIFY changed)
    Q_PROPERTY(qreal extent READ extent NOTIFY changed)

public:
    explicit VantreShadow(QQuickItem *parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    bool continuous() const { return m_continuous; }
    void setContinuous(bool continuous);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal blur() const { return m_blur; }
    void setBlur(qreal blur);
    qreal offsetX() const { return m_offsetX; }
    void setOffsetX(qreal offset);
    qreal offsetY() const { return m_offsetY; }
    void setOffsetY(qreal offset);
    // Leaves the casting shape itself clear, for a caster that lets light through (a translucent plate would
    // show its own shadow darkening it from behind).
    bool knockout() const { return m_knockout; }
    void setKnockout(bool knockout);
    // The margin, in points, by which the item exceeds the casting shape on each side.
    qreal extent() const;

    void paint(QPainter *painter) override;

    // The shadow of a rounded rectangle of `shape` (logical coordinates inside an image of `size`), blurred,
    // at `dpr` device pixels per point. Also used to shadow whole compositions.
    static QImage render(const QSizeF &size, const QRectF &shape, qreal radius, bool continuous, const QColor &color,
        qreal blur, qreal dpr);

Q_SIGNALS:
    void changed();

private:
    void invalidate();

    qreal m_radius = 0.0;
    bool m_continuous = true;
    QColor m_color = Qt::transparent;
    qreal m_blur = 0.0;
    qreal m_offsetX = 0.0;
    qreal m_offsetY = 0.0;
    bool m_knockout = false;
    QImage m_cache;
};
