#include "VantrePreviewRenderer.h"

#include "VantreEnvironment.h"
#include "VantrePopoverFrame.h"
#include "VantreShadow.h"
#include "VantreShapePath.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

struct Look {
    QColor gradient[3];
    QColor border;
    QColor shadow;
};

// The frame is the one a tray popup draws around itself over a compositor; the gradient stands in for a desktop.
Look lookFor(bool isDark)
{
    const VantreScheme scheme = vantreScheme(isDark);
    if (isDark)
        return { { QColor::fromRgbF(0.08f, 0.09f, 0.16f), QColor::fromRgbF(0.12f, 0.11f, 0.24f),
                     QColor::fromRgbF(0.06f, 0.10f, 0.18f) },
            VantrePopoverFrame::outline(scheme), VantrePopoverFrame::shadow(scheme) };
    return { { QColor::fromRgbF(0.56f, 0.72f, 0.96f), QColor::fromRgbF(0.74f, 0.68f, 0.94f),
                 QColor::fromRgbF(0.62f, 0.84f, 0.91f) },
        VantrePopoverFrame::outline(scheme), VantrePopoverFrame::shadow(scheme) };
}

constexpr qreal cornerRadius = VantrePopoverFrame::cornerRadius;
constexpr qreal borderWidth = VantrePopoverFrame::outlineWidth;
constexpr qreal shadowBlur = VantrePopoverFrame::shadowBlur; // blur radius, as VantreShadow takes it
constexpr qreal shadowOffsetY = VantrePopoverFrame::shadowOffsetY;
constexpr qreal margin = VantrePopoverFrame::sideMargin;
constexpr int settleMs = 80;
// Larger canvases are refused rather than left to fail deep inside the scene graph.
constexpr qreal maxSide = 16384;

bool fail(QString *errorText, const QString &text)
{
    if (errorText)
        *errorText = text;
    return false;
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The content item in an unshown window of exactly its frame, captured twice: over black and over white.
// The two captures give back the content's own alpha, which a window grab alone does not keep.
QImage captureContent(QQuickItem *content, QSizeF size, bool isDark)
{
    QQuickWindow window;
    window.setFlag(Qt::FramelessWindowHint);
    window.resize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    content->setParentItem(window.contentItem());
    content->setPosition(QPointF(0, 0));
    content->setSize(size);

    // Set on the content root, so every item below inherits the scheme and the opaque preview surfaces.
    VantreEnvironment *environment = VantreEnvironment::of(content);
    environment->setDark(isDark);
    environment->setPreviewOpaque(true);

    window.setColor(Qt::black);
    settle(settleMs);
    const QImage overBlack = window.grabWindow().convertToFormat(QImage::Format_ARGB32);
    window.setColor(Qt::white);
    const QImage overWhite = window.grabWindow().convertToFormat(QImage::Format_ARGB32);
    content->setParentItem(nullptr);
    if (overBlack.isNull() || overBlack.size() != overWhite.size())
        return {};

    QImage result(overBlack.size(), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return {};
    for (int y = 0; y < result.height(); ++y) {
        const QRgb *black = reinterpret_cast<const QRgb *>(overBlack.constScanLine(y));
        const QRgb *white = reinterpret_cast<const QRgb *>(overWhite.constScanLine(y));
        QRgb *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            // over black: c = a*C; over white: c = a*C + (1 - a); so 1 - a is the difference.
            const int differences = (qRed(white[x]) - qRed(black[x])) + (qGreen(white[x]) - qGreen(black[x]))
                + (qBlue(white[x]) - qBlue(black[x]));
            const int alpha = std::clamp(255 - (differences + 1) / 3, 0, 255);
            out[x] = qRgba(std::min(qRed(black[x]), alpha), std::min(qGreen(black[x]), alpha),
                std::min(qBlue(black[x]), alpha), alpha);
        }
    }
    result.setDevicePixelRatio(window.effectiveDevicePixelRatio());
    return result;
}

} // namespace

bool VantrePreviewRenderer::render(
    const ContentFactory &makeContent, const QString &path, QSizeF size, bool isDark, QString *errorText)
{
    const Look look = lookFor(isDark);

    // The content is framed to exactly `size`, so the whole composition fits in the size plus the two margins
    // and the canvas is never larger than that.
    const QSizeF canvasSize(size.width() + 2 * margin, size.height() + 2 * margin);

    QImage captured;
    if (size.isValid() && !size.isEmpty() && canvasSize.width() <= maxSide && canvasSize.height() <= maxSide) {
        std::unique_ptr<QQuickItem> content(makeContent ? makeContent() : nullptr);
        if (content)
            captured = captureContent(content.get(), size, isDark);
    }
    // As many pixels per point as the platform gives the content's window.
    const qreal scale = captured.isNull() ? 1 : captured.devicePixelRatio();
    const QSize pixels(int(std::ceil(canvasSize.width() * scale)), int(std::ceil(canvasSize.height() * scale)));
    QImage canvas = captured.isNull() ? QImage() : QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) {
        return fail(errorText, QStringLiteral("Failed to allocate bitmap for ") + path);
    }
    canvas.setDevicePixelRatio(scale);

    const QRectF frame(
        QPointF((canvasSize.width() - size.width()) / 2, (canvasSize.height() - size.height()) / 2), size);
    const QPainterPath outline = VantreShapePath::roundedRect(frame, cornerRadius);

    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // Top-leading to bottom-trailing in the canvas's own unit square, as a desktop wallpaper would be.
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, look.gradient[0]);
    gradient.setColorAt(0.5, look.gradient[1]);
    gradient.setColorAt(1, look.gradient[2]);
    painter.fillRect(QRectF(QPointF(0, 0), canvasSize), gradient);

    // The shadow of the framed shape, moved down.
    const QImage shadow = VantreShadow::render(
        canvasSize, frame.translated(0, shadowOffsetY), cornerRadius, true, look.shadow, shadowBlur, scale);
    if (!shadow.isNull())
        painter.drawImage(QPointF(0, 0), shadow);

    // The content clipped to the rounded frame with antialiased edges, then the border inside the edge.
    {
        QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        layer.setDevicePixelRatio(scale);
        QPainter framed(&layer);
        framed.setRenderHint(QPainter::Antialiasing);
        framed.setRenderHint(QPainter::SmoothPixmapTransform);
        framed.drawImage(QRectF(frame.topLeft(), size), captured);
        // DestinationIn only touches what the source covers, so the mask spans the whole layer.
        QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        mask.setDevicePixelRatio(scale);
        {
            QPainter shape(&mask);
            shape.setRenderHint(QPainter::Antialiasing);
            shape.fillPath(outline, Qt::black);
        }
        framed.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        framed.drawImage(QPointF(0, 0), mask);
        framed.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const QPainterPath border = VantreShapePath::insetRoundedRect(frame, cornerRadius, borderWidth / 2);
        framed.strokePath(border, QPen(look.border, borderWidth));
        framed.end();
        painter.drawImage(QPointF(0, 0), layer);
    }
    painter.end();

    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !canvas.save(&buffer, "PNG")) {
        return fail(errorText, QStringLiteral("Failed to encode PNG for ") + path);
    }

    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath())) {
        return fail(errorText,
            QStringLiteral("Failed to write %1: cannot create the directory %2").arg(path, target.absolutePath()));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        return fail(errorText, QStringLiteral("Failed to write %1: %2").arg(path, file.errorString()));
    }
    return true;
}
