/*
 * Turns SVG glyph files into tinted images, with the drawn ink rather than the surrounding grid
 * being what is fitted, centred and sized. A name and weight first go through weightedSvg, which
 * rewrites the stroke widths; inkBounds rasterises that SVG to find the ink's box, and the
 * painting functions derive a scale and an origin for renderTinted from the box. Both results are
 * kept in one shared cache behind a mutex that is not recursive, so weightedSvg, names and
 * inkBounds must be called without holding it.
 */
#include "VantreGlyphs.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace {

const QString glyphDir = QStringLiteral(":/qt/qml/VantreUIKit/glyphs");

// Ink bounds are measured on a raster of this many pixels per grid unit.
constexpr int measureScale = 10;

// The mutex guards every other member. Entries stay for the life of the process, so the cache
// grows with the number of name and weight pairs in use.
struct Cache {
    QMutex mutex;
    QStringList names;
    bool namesLoaded = false;
    QHash<QString, QByteArray> weighted; // "<weight>/<name>" -> SVG with scaled strokes
    QHash<QString, QRectF> ink;          // "<weight>/<name>" -> ink bounds in grid units
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

QString cacheKey(const QString &name, int weight)
{
    return QString::number(weight) + QLatin1Char('/') + name;
}

// The caller must hold c.mutex, since the first call fills the list. The reference points into the
// cache, so use or copy it before the lock goes.
const QStringList &namesLocked(Cache &c)
{
    if (!c.namesLoaded) {
        QStringList files = QDir(glyphDir).entryList({ QStringLiteral("*.svg") }, QDir::Files, QDir::Name);
        // Four characters are the ".svg" suffix, which leaves the bare name.
        for (QString &file : files)
            file.chop(4);
        c.names = files;
        c.namesLoaded = true;
    }
    return c.names;
}

// The artwork with every stroke width multiplied by the weight's factor; empty for an unknown name.
QByteArray weightedSvg(const QString &name, int weight)
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    // The name becomes part of a path below, so it must first match a listed file; an empty name
    // or one with a slash in it stops here.
    if (!namesLocked(c).contains(name))
        return {};
    const QString key = cacheKey(name, weight);
    auto found = c.weighted.constFind(key);
    if (found != c.weighted.constEnd())
        return *found;

    QFile file(glyphDir + QLatin1Char('/') + name + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // Only a plain number in a stroke-width attribute matches; one with a unit stays unscaled. The
    // loop copies the text between matches, then the new width, and the tail follows after it. At
    // weight 700 the factor is 1.48, so stroke-width="2" becomes stroke-width="2.9600".
    static const QRegularExpression strokeWidth(QStringLiteral("stroke-width=\"([0-9.]+)\""));
    const double factor = VantreGlyphs::strokeScale(weight);
    QString out;
    qsizetype last = 0;
    for (auto it = strokeWidth.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += QStringLiteral("stroke-width=\"%1\"").arg(m.captured(1).toDouble() * factor, 0, 'f', 4);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    const QByteArray svg = out.toUtf8();
    c.weighted.insert(key, svg);
    return svg;
}

// Renders the artwork with its grid's top-left corner at origin (image pixels), unitPx pixels per grid unit,
// and turns black ink minus white cut-outs into coverage tinted in color.
void renderTinted(QImage &target, const QByteArray &svg, const QPointF &origin, double unitPx, const QColor &color)
{
    // The target must be ARGB32_Premultiplied, because the loop below handles raw pixels in that
    // form. It stays fully transparent when the SVG does not parse, which inkBounds then sees as
    // no ink.
    target.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are touched directly.
        QSvgRenderer renderer(svg);
        if (!renderer.isValid())
            return;
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&p, QRectF(origin, QSizeF(VantreGlyphs::gridUnits * unitPx, VantreGlyphs::gridUnits * unitPx)));
    }
    const QRgb tint = color.rgba();
    const int ta = qAlpha(tint);
    for (int y = 0; y < target.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(target.scanLine(y));
        for (int x = 0; x < target.width(); ++x) {
            const QRgb px = line[x];
            // Premultiplied: black ink has red 0, white cut-outs have red equal to alpha.
            const int coverage = std::max(0, qAlpha(px) - qRed(px));
            // Adding 127 rounds the division to nearest and keeps each colour at or below a, as
            // premultiplied pixels require. Coverage 255 with a tint alpha of 128 gives a = 128,
            // and a red of 255 then becomes 128 as well.
            const int a = (coverage * ta + 127) / 255;
            line[x] = qRgba((qRed(tint) * a + 127) / 255, (qGreen(tint) * a + 127) / 255,
                            (qBlue(tint) * a + 127) / 255, a);
        }
    }
}

// The device scale of an axis-aligned painter transform (1 for rotations or shears, which the kit never uses).
double deviceScale(const QTransform &t)
{
    if (t.type() > QTransform::TxScale)
        return 1.0;
    return std::max(std::abs(t.m11()), std::abs(t.m22()));
}

// The image is already measured in device pixels, so the painter's own transform must not scale it
// again; restore gives the caller its transform back.
void drawDeviceImage(QPainter *painter, const QImage &img, const QPoint &topLeft)
{
    painter->save();
    painter->resetTransform();
    painter->drawImage(topLeft, img);
    painter->restore();
}

} // namespace

namespace VantreGlyphs {

QStringList names()
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    return namesLocked(c);
}

bool exists(const QString &name)
{
    return !name.isEmpty() && names().contains(name);
}

QString resourcePath(const QString &name)
{
    return exists(name) ? glyphDir + QLatin1Char('/') + name + QStringLiteral(".svg") : QString();
}

double strokeScale(int weight)
{
    // Normal is 400, so 700 gives 1 + 300 * 0.0016 = 1.48 and 100 gives 0.52. From 900 upwards the
    // factor stays at 1.8.
    return std::clamp(1.0 + (weight - QFont::Normal) * 0.0016, 0.5, 1.8);
}

QRectF inkBounds(const QString &name, int weight)
{
    const QByteArray svg = weightedSvg(name, weight);
    if (svg.isEmpty())
        return {};
    const QString key = cacheKey(name, weight);
    {
        // The lock covers the lookup and later the insert, but not the slow rasterising between
        // them. Two threads may therefore measure the same glyph at once; both store equal bounds.
        Cache &c = cache();
        QMutexLocker lock(&c.mutex);
        auto found = c.ink.constFind(key);
        if (found != c.ink.constEnd())
            return *found;
    }
    const int side = int(gridUnits) * measureScale;
    QImage raster(side, side, QImage::Format_ARGB32_Premultiplied);
    renderTinted(raster, svg, QPointF(0, 0), measureScale, Qt::black);
    // The first ink pixel replaces all four start values. Without ink, right stays -1 and a null
    // rectangle is cached, on which the callers draw nothing.
    int left = side, top = side, right = -1, bottom = -1;
    for (int y = 0; y < side; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(raster.constScanLine(y));
        for (int x = 0; x < side; ++x) {
            // Faint antialiasing fringes do not count as ink.
            if (qAlpha(line[x]) > 24) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    QRectF bounds;
    // The far edges lie one past the last ink pixel: ink in columns 20 to 219 spans 2.0 to 22.0
    // grid units.
    if (right >= 0)
        bounds = QRectF(QPointF(left, top) / measureScale, QPointF(right + 1, bottom + 1) / measureScale);
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    c.ink.insert(key, bounds);
    return bounds;
}

QSizeF naturalSize(const QString &name, qreal pointSize, int weight)
{
    const QRectF ink = inkBounds(name, weight);
    if (ink.isEmpty() || pointSize <= 0)
        return {};
    return ink.size() * (pointSize * gridPerPoint / gridUnits);
}

QImage image(const QString &name, const QSize &pixelSize, const QColor &color, int weight)
{
    const QRectF ink = inkBounds(name, weight);
    if (ink.isEmpty() || pixelSize.isEmpty())
        return {};
    // The smaller ratio lets the whole ink fit without distortion. Ink of 20 by 20 units centred
    // on (12, 12), in 40 by 20 pixels, gives unitPx 1 and origin (8, -2), leaving 10 pixels free
    // at the left and right.
    const double unitPx = std::min(pixelSize.width() / ink.width(), pixelSize.height() / ink.height());
    const QPointF origin = QPointF(pixelSize.width() / 2.0, pixelSize.height() / 2.0) - ink.center() * unitPx;
    QImage img(pixelSize, QImage::Format_ARGB32_Premultiplied);
    renderTinted(img, weightedSvg(name, weight), origin, unitPx, color);
    return img;
}

void paintFitted(QPainter *painter, const QString &name, const QRectF &rect, const QColor &color, int weight)
{
    const QRectF ink = inkBounds(name, weight);
    if (!painter || ink.isEmpty() || rect.isEmpty())
        return;
    const QRectF device = painter->deviceTransform().mapRect(rect);
    // The aligned rectangle grows to whole pixels around a fractional one. The origin is taken
    // relative to its corner, so the glyph keeps its exact fractional centre inside the image.
    const QRect aligned = device.toAlignedRect();
    const double unitPx = std::min(device.width() / ink.width(), device.height() / ink.height());
    const QPointF origin = device.center() - QPointF(aligned.topLeft()) - ink.center() * unitPx;
    QImage img(aligned.size(), QImage::Format_ARGB32_Premultiplied);
    renderTinted(img, weightedSvg(name, weight), origin, unitPx, color);
    drawDeviceImage(painter, img, aligned.topLeft());
}

void paintAtPointSize(QPainter *painter, const QString &name, const QPointF &center, qreal pointSize,
                      const QColor &color, int weight)
{
    const QRectF ink = inkBounds(name, weight);
    if (!painter || ink.isEmpty() || pointSize <= 0)
        return;
    const double unitPx = pointSize * gridPerPoint / gridUnits * deviceScale(painter->deviceTransform());
    const QPointF deviceCenter = painter->deviceTransform().map(center);
    const QPointF gridOrigin = deviceCenter - ink.center() * unitPx;
    // Rounding the grid's origin to whole pixels gives a glyph the same antialiasing wherever it
    // is painted, at the cost of moving it by up to half a pixel per axis.
    const QPoint snapped(qRound(gridOrigin.x()), qRound(gridOrigin.y()));
    // The image covers the ink with a pixel to spare for antialiasing.
    const QRect inkDevice = QRectF(QPointF(snapped) + ink.topLeft() * unitPx, ink.size() * unitPx)
                                .toAlignedRect()
                                .adjusted(-1, -1, 1, 1);
    QImage img(inkDevice.size(), QImage::Format_ARGB32_Premultiplied);
    // The image starts near the ink, not at the grid's corner, so the origin passed on is often
    // negative. It is a whole number, which preserves the snapping.
    renderTinted(img, weightedSvg(name, weight), QPointF(snapped - inkDevice.topLeft()), unitPx, color);
    drawDeviceImage(painter, img, inkDevice.topLeft());
}

} // namespace VantreGlyphs
