/*
 * Draws a rounded gradient tile with a glyph and saves it as PNG and SVG files. One painting
 * routine serves both formats, with a flag that picks fitted or vector glyph drawing. The two
 * export functions create each folder, encode an icon completely in memory and only then write it
 * through a temporary file. Every step reports failure as false with a reason, and the first
 * failure ends the export.
 */
#include "VantreIconExporter.h"

#include "VantreGlyphs.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QSvgGenerator>

#include <algorithm>

namespace VantreIconExporter {

namespace {

// "<path>: <reason>", the form of every failure of the exporter.
bool fail(QString *errorText, const QString &path, const QString &reason)
{
    if (errorText)
        *errorText = QStringLiteral("%1: %2").arg(path, reason);
    // The constant result lets callers report and return in one statement.
    return false;
}

// Writes to a temporary file beside `path` and renames it, so a failed write leaves no partial file.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *errorText)
{
    QSaveFile out(path);
    // A read-only directory must fail rather than fall back to writing the target in place.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return fail(errorText, path, out.errorString());
    if (out.write(bytes) != bytes.size()) {
        // Read before cancelling, so that the text describes the write that failed.
        const QString reason = out.errorString();
        out.cancelWriting();
        return fail(errorText, path, reason);
    }
    // Only commit renames the temporary file onto path; until then an existing file there keeps
    // its old content.
    if (!out.commit())
        return fail(errorText, path, out.errorString());
    return true;
}

// Here path only labels the error text; the encoded bytes go to png.
bool encodePng(const QImage &icon, const QString &path, QByteArray *png, QString *errorText)
{
    if (icon.isNull())
        return fail(errorText, path, QStringLiteral("cannot allocate the bitmap"));
    QBuffer buffer(png);
    buffer.open(QIODevice::WriteOnly);
    if (!icon.save(&buffer, "PNG"))
        return fail(errorText, path, QStringLiteral("cannot encode the image as PNG"));
    return true;
}

bool makeDirectory(const QString &dir, QString *errorText)
{
    // mkpath also succeeds when the directory already exists, so an export can be repeated into
    // the same place.
    if (!QDir().mkpath(dir))
        return fail(errorText, dir, QStringLiteral("cannot create the directory"));
    return true;
}

bool writePng(const QString &path, const QImage &icon, QString *errorText)
{
    QByteArray png;
    // The short circuit keeps the disk untouched when encoding fails.
    return encodePng(icon, path, &png, errorText) && writeAtomically(path, png, errorText);
}

// The tile's measures are fractions of s, so its proportions hold at every size. For s = 512 the
// inset is 48.64, the tile 414.72 wide and the corner radius about 93.3.
void paintIconOn(QPainter *painter, double s, const QString &symbolName, const QColor &topColor,
    const QColor &bottomColor, bool vector)
{
    const double inset = 0.095 * s;
    const double width = s - 2 * inset;
    const double radius = 0.225 * width;
    // Painter coordinates run y down, so the square's lower edge is at inset + width.
    const QRectF square(inset, inset, width, width);
    QPainterPath path;
    path.addRoundedRect(square, radius, radius);

    // The gradient runs upwards: position 0 is the lower edge, hence bottomColor there.
    QLinearGradient gradient(QPointF(0, square.bottom()), QPointF(0, square.top()));
    gradient.setColorAt(0, bottomColor);
    gradient.setColorAt(1, topColor);
    painter->fillPath(path, gradient);

    QColor border(Qt::white);
    border.setAlphaF(0.28f);
    // The floor of one unit keeps the border from fading out in small icons: at s = 16 the
    // fraction alone gives 0.19, at s = 512 it gives 6.14.
    painter->strokePath(path, QPen(border, std::max(0.012 * s, 1.0)));

    const double pointSize = 0.46 * width;
    const QSizeF natural = VantreGlyphs::naturalSize(symbolName, pointSize, QFont::DemiBold);
    if (!natural.isEmpty()) {
        const double box = 0.56 * width;
        const double w = natural.width();
        const double h = natural.height();
        // The tighter of the two ratios fits the glyph into the box with its aspect ratio kept,
        // enlarging or shrinking it. With a box of 56, a 40 by 28 glyph scales by 1.4 to 56 by
        // 39.2. The floor of 1 bounds the divisors.
        const double scale = std::min(box / std::max(w, 1.0), box / std::max(h, 1.0));
        const QRectF target((s - w * scale) / 2, (s - h * scale) / 2, w * scale, h * scale);
        if (vector)
            VantreGlyphs::paintVector(painter, symbolName, target, Qt::white, QFont::DemiBold);
        else
            VantreGlyphs::paintFitted(painter, symbolName, target, Qt::white, QFont::DemiBold);
    }
}

} // namespace

void paintIcon(
    QPainter *painter, double s, const QString &symbolName, const QColor &topColor, const QColor &bottomColor)
{
    paintIconOn(painter, s, symbolName, topColor, bottomColor, false);
}

QImage renderIcon(int pixels, const QString &symbolName, const QColor &topColor, const QColor &bottomColor)
{
    QImage image(pixels, pixels, QImage::Format_RGBA8888);
    // A new QImage has uninitialised pixels, and the area around the tile is never painted.
    image.fill(Qt::transparent);
    // A failed allocation is passed on as a null image, which encodePng turns into an error.
    if (image.isNull())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIcon(&painter, pixels, symbolName, topColor, bottomColor);
    return image;
}

bool renderSvg(const QString &title, const QString &symbolName, const QColor &topColor, const QColor &bottomColor,
    QByteArray *svg, QString *errorText)
{
    // Cleared first because emptiness after drawing is the test for failure below.
    svg->clear();
    QBuffer buffer(svg);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(svgUnits, svgUnits));
    generator.setViewBox(QRect(0, 0, svgUnits, svgUnits));
    generator.setTitle(title);
    QPainter painter;
    if (painter.begin(&generator)) {
        painter.setRenderHint(QPainter::Antialiasing);
        paintIconOn(&painter, svgUnits, symbolName, topColor, bottomColor, true);
        // The generator writes out the document when painting ends, so svg can be checked only
        // after this.
        painter.end();
    }
    if (svg->isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("cannot draw the scalable icon");
        return false;
    }
    return true;
}

bool exportIconset(const QString &dir, const QString &symbolName, const QColor &topColor, const QColor &bottomColor,
    QString *errorText)
{
    if (!makeDirectory(dir, errorText))
        return false;
    for (const IconFile &file : iconFiles) {
        const QString path = QDir(dir).filePath(QString::fromLatin1(file.name));
        if (!writePng(path, renderIcon(file.pixels, symbolName, topColor, bottomColor), errorText))
            return false;
    }
    return true;
}

bool exportIconTheme(const QString &themeDir, const QString &iconName, const QString &symbolName,
    const QColor &topColor, const QColor &bottomColor, QString *errorText)
{
    for (const int pixels : themeSizes) {
        // One arg call fills both %2 places: 48 gives 48x48/apps.
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(themeDir).arg(pixels);
        if (!makeDirectory(dir, errorText))
            return false;
        const QString path = dir + u'/' + iconName + QStringLiteral(".png");
        if (!writePng(path, renderIcon(pixels, symbolName, topColor, bottomColor), errorText))
            return false;
    }
    const QString dir = themeDir + QStringLiteral("/scalable/apps");
    if (!makeDirectory(dir, errorText))
        return false;
    const QString path = dir + u'/' + iconName + QStringLiteral(".svg");
    QByteArray svg;
    // renderSvg knows no path, so its reason is collected here and fail puts the path in front.
    QString reason;
    if (!renderSvg(iconName, symbolName, topColor, bottomColor, &svg, &reason))
        return fail(errorText, path, reason);
    return writeAtomically(path, svg, errorText);
}

} // namespace VantreIconExporter
