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

// Writes to a temporary file beside `path` and renames it, so a failed write leaves no partial file.
void writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile out(path);
    // A read-only directory must fail rather than fall back to writing the target in place.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        throw ExportError(path, out.errorString());
    if (out.write(bytes) != bytes.size()) {
        const QString reason = out.errorString();
        out.cancelWriting();
        throw ExportError(path, reason);
    }
    if (!out.commit())
        throw ExportError(path, out.errorString());
}

QByteArray encodePng(const QImage &icon, const QString &path)
{
    if (icon.isNull())
        throw ExportError(path, QStringLiteral("cannot allocate the bitmap"));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!icon.save(&buffer, "PNG"))
        throw ExportError(path, QStringLiteral("cannot encode the image as PNG"));
    return png;
}

void makeDirectory(const QString &dir)
{
    if (!QDir().mkpath(dir))
        throw ExportError(dir, QStringLiteral("cannot create the directory"));
}

} // namespace

ExportError::ExportError(const QString &path, const QString &reason)
    : std::runtime_error(QStringLiteral("%1: %2").arg(path, reason).toStdString())
    , m_path(path)
{
}

namespace {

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

    QLinearGradient gradient(QPointF(0, square.bottom()), QPointF(0, square.top()));
    gradient.setColorAt(0, bottomColor);
    gradient.setColorAt(1, topColor);
    painter->fillPath(path, gradient);

    QColor border(Qt::white);
    border.setAlphaF(0.28f);
    painter->strokePath(path, QPen(border, std::max(0.012 * s, 1.0)));

    const double pointSize = 0.46 * width;
    const QSizeF natural = VantreGlyphs::naturalSize(symbolName, pointSize, QFont::DemiBold);
    if (!natural.isEmpty()) {
        const double box = 0.56 * width;
        const double w = natural.width();
        const double h = natural.height();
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
    image.fill(Qt::transparent);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIcon(&painter, pixels, symbolName, topColor, bottomColor);
    return image;
}

QByteArray renderSvg(const QString &title, const QString &symbolName, const QColor &topColor, const QColor &bottomColor)
{
    QByteArray svg;
    QBuffer buffer(&svg);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(svgUnits, svgUnits));
    generator.setViewBox(QRect(0, 0, svgUnits, svgUnits));
    generator.setTitle(title);
    QPainter painter;
    if (!painter.begin(&generator))
        return {};
    painter.setRenderHint(QPainter::Antialiasing);
    paintIconOn(&painter, svgUnits, symbolName, topColor, bottomColor, true);
    painter.end();
    return svg;
}

void exportIconset(const QString &dir, const QString &symbolName, const QColor &topColor, const QColor &bottomColor)
{
    makeDirectory(dir);
    for (const IconFile &file : iconFiles) {
        const QString path = QDir(dir).filePath(QString::fromLatin1(file.name));
        writeAtomically(path, encodePng(renderIcon(file.pixels, symbolName, topColor, bottomColor), path));
    }
}

void exportIconTheme(const QString &themeDir, const QString &iconName, const QString &symbolName,
    const QColor &topColor, const QColor &bottomColor)
{
    for (const int pixels : themeSizes) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(themeDir).arg(pixels);
        makeDirectory(dir);
        const QString path = dir + u'/' + iconName + QStringLiteral(".png");
        writeAtomically(path, encodePng(renderIcon(pixels, symbolName, topColor, bottomColor), path));
    }
    const QString dir = themeDir + QStringLiteral("/scalable/apps");
    makeDirectory(dir);
    const QString path = dir + u'/' + iconName + QStringLiteral(".svg");
    const QByteArray svg = renderSvg(iconName, symbolName, topColor, bottomColor);
    if (svg.isEmpty())
        throw ExportError(path, QStringLiteral("cannot draw the scalable icon"));
    writeAtomically(path, svg);
}

} // namespace VantreIconExporter
