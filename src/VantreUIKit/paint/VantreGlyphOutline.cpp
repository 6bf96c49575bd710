/*
 * Replays a glyph's SVG through a paint engine that gathers geometry, then writes that geometry
 * out as a one-path SVG. QSvgRenderer paints on OutlineDevice, whose engine keeps the latest pen,
 * brush and transform and merges each shape into one running ink path, so the result depends on
 * paint order. The ink is read from the device once painting has ended, and symbolicSvg() turns
 * its elements into path data.
 */
#include "VantreGlyphOutline.h"

#include "VantreGlyphs.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace {

// Collects what the SVG renderer draws as geometry instead of pixels.
class OutlineEngine : public QPaintEngine {
public:
    // Claiming every feature keeps QPainter from emulating some itself and passing on altered
    // primitives.
    OutlineEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // QPainter flags just what changed since the last call, so unflagged members must keep their
    // earlier values.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyPen)
            m_pen = state.pen();
        if (state.state() & DirtyBrush)
            m_brush = state.brush();
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
    }

    void drawPath(const QPainterPath &path) override
    {
        // Fill first, then stroke, as SVG paints: a white shape with a black outline cuts its
        // inside away and then adds the outline on top.
        if (m_brush.style() != Qt::NoBrush)
            add(m_transform.map(path), m_brush.color());
        if (m_pen.style() != Qt::NoPen && m_pen.widthF() > 0) {
            QPainterPathStroker stroker(m_pen);
            // Stroked before mapping, because the pen width is in the path's own coordinates and
            // has to scale with the transform.
            add(m_transform.map(stroker.createStroke(path)), m_pen.color());
        }
    }

    void drawPolygon(const QPointF *points, int pointCount, PolygonDrawMode mode) override
    {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + pointCount)));
        if (mode != PolylineMode)
            path.closeSubpath();
        // An open polyline has no inside to fill, so the brush is hidden for this one call and put
        // back, as updateState() won't resend an unchanged brush.
        const QBrush brush = m_brush;
        if (mode == PolylineMode)
            m_brush = Qt::NoBrush;
        drawPath(path);
        m_brush = brush;
    }

    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }

    QPainterPath ink() const { return m_ink; }

private:
    // Black is ink; white cuts out of the ink beneath it.
    void add(const QPainterPath &path, const QColor &color)
    {
        // Resolves overlaps within the shape, such as a stroke crossing itself, before it is
        // combined. A cut removes only ink already gathered; black painted later covers it again.
        QPainterPath filled = path.simplified();
        if (color.lightnessF() > 0.5)
            m_ink = m_ink.subtracted(filled);
        else
            m_ink = m_ink.united(filled);
    }

    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
    QPainterPath m_ink;
};

class OutlineDevice : public QPaintDevice {
public:
    // The engine is mutable because this const method must hand out a pointer that painting
    // modifies.
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QPainterPath ink() const { return m_engine.ink(); }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return int(VantreGlyphs::gridUnits);
        case PdmWidthMM:
        case PdmHeightMM:
            return int(VantreGlyphs::gridUnits * 25.4 / 96.0);
        case PdmNumColors:
            return 1 << 24;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt reads this ratio as a fixed-point number, so a ratio of 1 is the scale constant
            // itself.
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    mutable OutlineEngine m_engine;
};

QString number(qreal value)
{
    // Three decimals always leave a point, so trimming can't eat whole digits: 10.000 becomes 10,
    // 1.500 becomes 1.5.
    return QString::number(value, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

} // namespace

QPainterPath VantreGlyphOutline::outline(const QString &name, int weight)
{
    const QByteArray artwork = VantreGlyphs::svg(name, weight);
    if (artwork.isEmpty())
        return {};
    QSvgRenderer renderer(artwork);
    OutlineDevice device;
    QPainter painter(&device);
    // Rendering into the grid square makes the collected coordinates grid units.
    renderer.render(&painter, QRectF(0, 0, VantreGlyphs::gridUnits, VantreGlyphs::gridUnits));
    painter.end();
    return device.ink();
}

QByteArray VantreGlyphOutline::symbolicSvg(const QString &name, const QColor &ink, int weight)
{
    const QPainterPath path = outline(name, weight);
    if (path.isEmpty())
        return {};
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            // A new subpath closes the one before it; the first has none to close, and the last is
            // closed after the loop.
            if (i > 0)
                d += QLatin1Char('Z');
            d += QLatin1Char('M') + number(e.x) + QLatin1Char(' ') + number(e.y);
        } else if (e.isLineTo()) {
            d += QLatin1Char('L') + number(e.x) + QLatin1Char(' ') + number(e.y);
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            // Qt stores a cubic as three elements: first control point, second control point, end.
            // A curve at index 1 also uses 2 and 3, so i moves to 3 and the loop goes on at 4.
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            d += QLatin1Char('C') + number(e.x) + QLatin1Char(' ') + number(e.y) + QLatin1Char(' ') + number(c2.x)
                + QLatin1Char(' ') + number(c2.y) + QLatin1Char(' ') + number(end.x) + QLatin1Char(' ') + number(end.y);
            i += 2;
        }
    }
    d += QLatin1Char('Z');
    // Holes depend on the fill rule, so the path's own is carried over.
    const QString rule = path.fillRule() == Qt::OddEvenFill ? QStringLiteral("evenodd") : QStringLiteral("nonzero");
    // HexRgb drops any alpha in ink.
    const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" "
                                       "viewBox=\"0 0 24 24\">\n"
                                       "<style id=\"current-color-scheme\" type=\"text/css\">"
                                       ".ColorScheme-Text { color:%1; }</style>\n"
                                       "<path class=\"ColorScheme-Text\" style=\"fill:currentColor\" fill=\"%1\" "
                                       "fill-rule=\"%2\" d=\"%3\"/>\n</svg>\n")
                            .arg(ink.name(QColor::HexRgb), rule, d);
    return svg.toUtf8();
}
