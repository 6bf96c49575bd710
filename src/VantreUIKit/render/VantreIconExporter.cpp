#include "VantreIconExporter.h"

#include "VantreGlyphs.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <algorithm>

namespace VantreIconExporter {

ExportError::ExportError(const QString &path, const QString &reason)
    : std::runtime_error(QStringLiteral("%1: %2").arg(path, reason).toStdString())
    , m_path(path)
{
}

QImage renderIcon(int pixels, const QString &symbolName, const QColor &topColor, const QColor &bottomColor)
{
    const double s = pixels;
    QImage image(pixels, pixels, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    if (image.isNull())
        return image;

    const double inset = 0.095 * s;
    const double width = s - 2 * inset;
    const double radius = 0.225 * width;
    // Painter coordinates run y down, so the square's lower edge is at inset + width.
    const QRectF square(inset, inset, width, width);
    QPainterPath path;
    path.addRoundedRect(square, radius, radius);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient gradient(QPointF(0, square.bottom()), QPointF(0, square.top()));
    gradient.setColorAt(0, bottomColor);
    gradient.setColorAt(1, topColor);
    painter.fillPath(path, gradient);

    QColor border(Qt::white);
    border.setAlphaF(0.28f);
    painter.strokePath(path, QPen(border, std::max(0.012 * s, 1.0)));

    const double pointSize = 0.46 * width;
    const QSizeF natural = VantreGlyphs::naturalSize(symbolName, pointSize, QFont::DemiBold);
    if (!natural.isEmpty()) {
        const double box = 0.56 * width;
        const double w = natural.width();
        const double h = natural.height();
        const double scale = std::min(box / std::max(w, 1.0), box / std::max(h, 1.0));
        const QRectF target((s - w * scale) / 2, (s - h * scale) / 2, w * scale, h * scale);
        VantreGlyphs::paintFitted(&painter, symbolName, target, Qt::white, QFont::DemiBold);
    }
    return image;
}

void exportIconset(const QString &dir, const QString &symbolName, const QColor &topColor, const QColor &bottomColor)
{
    if (!QDir().mkpath(dir))
        throw ExportError(dir, QStringLiteral("cannot create the directory"));

    for (const IconFile &file : iconFiles) {
        const QString path = QDir(dir).filePath(QString::fromLatin1(file.name));
        const QImage icon = renderIcon(file.pixels, symbolName, topColor, bottomColor);
        if (icon.isNull())
            throw ExportError(path, QStringLiteral("cannot allocate the bitmap"));

        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!icon.save(&buffer, "PNG"))
            throw ExportError(path, QStringLiteral("cannot encode the image as PNG"));

        QSaveFile out(path);
        // A read-only directory must fail rather than fall back to writing the target in place.
        out.setDirectWriteFallback(false);
        if (!out.open(QIODevice::WriteOnly))
            throw ExportError(path, out.errorString());
        if (out.write(png) != png.size()) {
            const QString reason = out.errorString();
            out.cancelWriting();
            throw ExportError(path, reason);
        }
        if (!out.commit())
            throw ExportError(path, out.errorString());
    }
}

} // namespace VantreIconExporter
