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
constexpr int measureScale = 16;

// The artwork's shared stroke width in grid units.
constexpr double artworkStroke = 1.6;
// Strokes thinner than this many device pixels turn grey and fuzzy; small sizes on 1x screens get their
// strokes widened towards it (by at most minStrokeBoost), as a font's small optical sizes are heavier.
constexpr double minStrokePx = 1.1;
constexpr double maxStrokeBoost = 1.4;

struct Cache {
    QMutex mutex;
    QStringList names; // public glyph names
    QStringList artworks; // every file: the names plus their small-size variants "<name>@small"
    bool namesLoaded = false;
    QHash<QString, QByteArray> weighted; // "<weight>/<name>" -> SVG with scaled strokes
    QHash<QString, QRectF> ink; // "<weight>/<name>" -> ink bounds in grid units
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

QString cacheKey(const QString &name, double strokeFactor)
{
    return QString::number(strokeFactor, 'f', 2) + QLatin1Char('/') + name;
}

// The stroke factor for a weight at a scale of unitPx device pixels per grid unit. The widening is worked
// out on the regular stroke and applied to every weight, so heavier weights stay heavier.
double strokeFactor(int weight, double unitPx)
{
    const double nominal = VantreGlyphs::strokeScale(weight);
    const double regularPx = artworkStroke * unitPx;
    if (regularPx <= 0 || regularPx >= minStrokePx)
        return nominal;
    return nominal * std::min(minStrokePx / regularPx, maxStrokeBoost);
}

const QStringList &namesLocked(Cache &c)
{
    if (!c.namesLoaded) {
        QStringList files = QDir(glyphDir).entryList({ QStringLiteral("*.svg") }, QDir::Files, QDir::Name);
        for (QString &file : files)
            file.chop(4);
        c.artworks = files;
        for (const QString &file : files)
            if (!file.contains(QLatin1Char('@')))
                c.names.append(file);
        c.namesLoaded = true;
    }
    return c.names;
}

// The artwork with every stroke width multiplied by factor; empty for an unknown name.
QByteArray weightedSvg(const QString &artwork, double factor)
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    namesLocked(c);
    if (!c.artworks.contains(artwork))
        return {};
    factor = std::round(factor * 100) / 100;
    const QString key = cacheKey(artwork, factor);
    auto found = c.weighted.constFind(key);
    if (found != c.weighted.constEnd())
        return *found;

    QFile file(glyphDir + QLatin1Char('/') + artwork + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression strokeWidth(QStringLiteral("stroke-width=\"([0-9.]+)\""));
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

// The artwork to draw at unitPx device pixels per grid unit: below smallArtworkPx a glyph with a
// "<name>@small" variant (fewer, more open strokes, same outline) uses it, since fine detail only blurs there.
QByteArray artworkAt(const QString &name, int weight, double unitPx)
{
    constexpr double smallArtworkPx = 0.6;
    QString artwork = name;
    if (unitPx < smallArtworkPx) {
        const QString small = name + QStringLiteral("@small");
        Cache &c = cache();
        QMutexLocker lock(&c.mutex);
        if (namesLocked(c).contains(name) && c.artworks.contains(small))
            artwork = small;
    }
    return weightedSvg(artwork, strokeFactor(weight, unitPx));
}

// Renders the artwork with its grid's top-left corner at origin (image pixels), unitPx pixels per grid unit,
// and turns black ink minus white cut-outs into coverage tinted in color.
void renderTinted(QImage &target, const QByteArray &svg, const QPointF &origin, double unitPx, const QColor &color)
{
    target.fill(Qt::transparent);
    {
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
            const int a = (coverage * ta + 127) / 255;
            line[x]
                = qRgba((qRed(tint) * a + 127) / 255, (qGreen(tint) * a + 127) / 255, (qBlue(tint) * a + 127) / 255, a);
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
    return std::clamp(1.0 + (weight - QFont::Normal) * 0.0016, 0.5, 1.8);
}

QRectF inkBounds(const QString &name, int weight)
{
    if (!exists(name))
        return {};
    const double factor = std::round(strokeScale(weight) * 100) / 100;
    const QByteArray svg = weightedSvg(name, factor);
    if (svg.isEmpty())
        return {};
    const QString key = cacheKey(name, factor);
    {
        Cache &c = cache();
        QMutexLocker lock(&c.mutex);
        auto found = c.ink.constFind(key);
        if (found != c.ink.constEnd())
            return *found;
    }
    const int side = int(gridUnits) * measureScale;
    QImage raster(side, side, QImage::Format_ARGB32_Premultiplied);
    renderTinted(raster, svg, QPointF(0, 0), measureScale, Qt::black);
    // The strongest coverage of each column and row: the outermost ones with any ink, read with their
    // coverage, give the edges to a fraction of a pixel.
    QList<int> columns(side, 0), rows(side, 0);
    for (int y = 0; y < side; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(raster.constScanLine(y));
        for (int x = 0; x < side; ++x) {
            const int a = qAlpha(line[x]);
            columns[x] = std::max(columns[x], a);
            rows[y] = std::max(rows[y], a);
        }
    }
    const auto edges = [side](const QList<int> &coverage) -> std::pair<double, double> {
        int first = 0, last = side - 1;
        while (first < side && coverage[first] == 0)
            ++first;
        while (last > first && coverage[last] == 0)
            --last;
        if (first >= side)
            return { 0, 0 };
        return { first + 1 - coverage[first] / 255.0, last + coverage[last] / 255.0 };
    };
    const auto [left, right] = edges(columns);
    const auto [topEdge, bottomEdge] = edges(rows);
    QRectF bounds;
    if (right > left)
        bounds = QRectF(QPointF(left, topEdge) / measureScale, QPointF(right, bottomEdge) / measureScale);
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
    const double unitPx = std::min(pixelSize.width() / ink.width(), pixelSize.height() / ink.height());
    const QPointF origin = QPointF(pixelSize.width() / 2.0, pixelSize.height() / 2.0) - ink.center() * unitPx;
    QImage img(pixelSize, QImage::Format_ARGB32_Premultiplied);
    renderTinted(img, artworkAt(name, weight, unitPx), origin, unitPx, color);
    return img;
}

void paintFitted(QPainter *painter, const QString &name, const QRectF &rect, const QColor &color, int weight)
{
    const QRectF ink = inkBounds(name, weight);
    if (!painter || ink.isEmpty() || rect.isEmpty())
        return;
    const QRectF device = painter->deviceTransform().mapRect(rect);
    const QRect aligned = device.toAlignedRect();
    const double unitPx = std::min(device.width() / ink.width(), device.height() / ink.height());
    const QPointF origin = device.center() - QPointF(aligned.topLeft()) - ink.center() * unitPx;
    QImage img(aligned.size(), QImage::Format_ARGB32_Premultiplied);
    renderTinted(img, artworkAt(name, weight, unitPx), origin, unitPx, color);
    drawDeviceImage(painter, img, aligned.topLeft());
}

void paintVector(QPainter *painter, const QString &name, const QRectF &rect, const QColor &color, int weight)
{
    const QRectF ink = inkBounds(name, weight);
    if (!painter || ink.isEmpty() || rect.isEmpty())
        return;
    const double unit = std::min(rect.width() / ink.width(), rect.height() / ink.height());
    QByteArray svg = artworkAt(name, weight, unit);
    svg.replace("#000", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return;
    const QPointF origin = rect.center() - ink.center() * unit;
    painter->save();
    painter->setOpacity(painter->opacity() * color.alphaF());
    renderer.render(painter, QRectF(origin, QSizeF(gridUnits, gridUnits) * unit));
    painter->restore();
}

void paintAtPointSize(
    QPainter *painter, const QString &name, const QPointF &center, qreal pointSize, const QColor &color, int weight)
{
    const QRectF ink = inkBounds(name, weight);
    if (!painter || ink.isEmpty() || pointSize <= 0)
        return;
    const double unitPx = pointSize * gridPerPoint / gridUnits * deviceScale(painter->deviceTransform());
    const QPointF deviceCenter = painter->deviceTransform().map(center);
    const QPointF gridOrigin = deviceCenter - ink.center() * unitPx;
    const QPoint snapped(qRound(gridOrigin.x()), qRound(gridOrigin.y()));
    // The image covers the ink with a pixel to spare for antialiasing.
    const QRect inkDevice
        = QRectF(QPointF(snapped) + ink.topLeft() * unitPx, ink.size() * unitPx).toAlignedRect().adjusted(-1, -1, 1, 1);
    QImage img(inkDevice.size(), QImage::Format_ARGB32_Premultiplied);
    renderTinted(img, artworkAt(name, weight, unitPx), QPointF(snapped - inkDevice.topLeft()), unitPx, color);
    drawDeviceImage(painter, img, inkDevice.topLeft());
}

} // namespace VantreGlyphs
