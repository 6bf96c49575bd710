/*
 * Captures a Qt Quick item, composes it as a framed picture on a gradient and saves that as PNG.
 * The canvas is allocated first, then the content is made and captured in a hidden window, then
 * gradient, shadow and clipped content are painted in that order, and the result is encoded in
 * memory before the disk is touched. It must run on the GUI thread, and the capture spins an event
 * loop, so other handlers can run before render returns. Each failure prints a line to stderr and
 * returns false.
 */
#include "VantrePreviewRenderer.h"

#include "VantreEnvironment.h"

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
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The gradient colours go from the top left corner through the middle to the bottom right; the
// alpha of shadow is its strength at full coverage.
struct Look {
    QColor gradient[3];
    QColor border;
    QColor shadow;
};

Look lookFor(bool isDark)
{
    if (isDark)
        return { { QColor::fromRgbF(0.08f, 0.09f, 0.16f), QColor::fromRgbF(0.12f, 0.11f, 0.24f),
                     QColor::fromRgbF(0.06f, 0.10f, 0.18f) },
            QColor::fromRgbF(1, 1, 1, 0.14f), QColor::fromRgbF(0, 0, 0, 0.42f) };
    return { { QColor::fromRgbF(0.56f, 0.72f, 0.96f), QColor::fromRgbF(0.74f, 0.68f, 0.94f),
                 QColor::fromRgbF(0.62f, 0.84f, 0.91f) },
        QColor::fromRgbF(1, 1, 1, 0.65f), QColor::fromRgbF(0, 0, 0, 0.2f) };
}

constexpr qreal cornerRadius = 16;
constexpr qreal borderWidth = 0.75;
constexpr qreal shadowBlur = 22;   // the shadow's reach; the Gaussian's sigma is half of it
constexpr qreal shadowOffsetY = 12;
constexpr qreal margin = 24;
constexpr int settleMs = 80;

// A rounded rectangle whose corners ease out of the straight edges (continuous curvature) instead of
// meeting them with a quarter circle. Each corner spans 1.5287 radii along both edges.
QPainterPath continuousRoundedRect(const QRectF &rect, qreal radius)
{
    constexpr qreal extent = 1.52866483;
    // Two corners have to fit on the shorter side, each taking extent * r, so the radius shrinks
    // on small shapes. A radius of 16 needs about 48.9 units; a side of 30 cuts it to about 9.8.
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2 / extent);
    QPainterPath path;
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    // (corner, direction back along the arriving edge, direction along the leaving edge), clockwise.
    const struct {
        QPointF corner;
        QPointF back;
        QPointF on;
    } corners[] = {
        { rect.topRight(), { 1, 0 }, { 0, 1 } },
        { rect.bottomRight(), { 0, 1 }, { -1, 0 } },
        { rect.bottomLeft(), { -1, 0 }, { 0, -1 } },
        { rect.topLeft(), { 0, -1 }, { 1, 0 } },
    };
    bool first = true;
    for (const auto &c : corners) {
        // Gives a point measured from the corner in radii: `back` units before it on the arriving
        // edge and `on` units past it on the leaving edge. At the top right corner with r = 16,
        // p(extent, 0) lies about 24.5 to the left of the corner.
        const auto p = [&](qreal back, qreal on) { return c.corner - c.back * back * r + c.on * on * r; };
        if (first)
            path.moveTo(p(extent, 0));
        else
            path.lineTo(p(extent, 0));
        first = false;
        // Three curves make up one corner, and the second and third mirror the first around the
        // diagonal: the same numbers return with back and on exchanged. Change them in pairs, or
        // the corner becomes lopsided.
        path.cubicTo(p(1.08849323, 0), p(0.86840689, 0), p(0.63149399, 0.07491100));
        path.cubicTo(p(0.37282392, 0.16905899), p(0.16905899, 0.37282392), p(0.07491100, 0.63149399));
        path.cubicTo(p(0, 0.86840689), p(0, 1.08849323), p(0, extent));
    }
    // Closing draws the top edge, from the end of the top left corner to the start point.
    path.closeSubpath();
    return path;
}

void printError(const char *what, const QString &path, const QString &reason = {})
{
    QByteArray line = QByteArray("ERROR: ") + what + ' ' + path.toLocal8Bit();
    if (!reason.isEmpty())
        line += ": " + reason.toLocal8Bit();
    line += '\n';
    // The line is assembled first and written with one call, so that its parts stay together when
    // something else writes to stderr.
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// Runs a nested event loop for the given time, so that posted events and due timers are handled
// before the caller goes on.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One pass of a running-sum box blur along rows (horizontal) or columns of an 8-bit coverage buffer.
void boxBlurPass(std::vector<float> &data, int width, int height, int radius, bool horizontal)
{
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int stride = horizontal ? 1 : width;
    const float scale = 1.0f / float(2 * radius + 1);
    // The pass writes its results back in place, so each row or column is copied first; the
    // running sum must subtract the original values, not the blurred ones.
    std::vector<float> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        float *start = data.data() + (horizontal ? size_t(l) * size_t(width) : size_t(l));
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = start[size_t(i) * size_t(stride)];
        float sum = 0;
        // The window for element 0 reaches past the start. Positions outside the buffer count as
        // zero, here and in the loop below, so coverage fades towards the image's edges. With
        // radius 1, the values 0, 3, 0 become 1, 1, 1.
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[size_t(i)] : 0.0f;
        for (int i = 0; i < length; ++i) {
            start[size_t(i) * size_t(stride)] = sum * scale;
            // Slides the window on by one for the next element: the value at i - radius leaves and
            // the one at i + radius + 1 enters.
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0)
                sum -= line[size_t(out)];
            if (in < length)
                sum += line[size_t(in)];
        }
    }
}

// Three box passes per direction approximate a Gaussian of the given sigma (in pixels).
QImage blurredCoverage(const QImage &coverage, qreal sigma)
{
    // The input needs one byte per pixel. Rows are fetched with constScanLine because QImage may
    // pad them, while the float buffer is packed.
    const int width = coverage.width();
    const int height = coverage.height();
    std::vector<float> data(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar *row = coverage.constScanLine(y);
        for (int x = 0; x < width; ++x)
            data[size_t(y) * size_t(width) + size_t(x)] = row[x];
    }
    // A box of width w = 2r + 1 has variance (w * w - 1) / 12, so three of them match sigma when w
    // = sqrt(4 * sigma * sigma + 1). A sigma of 11 gives w = 22.02 and r = 10.51, rounded to 11.
    // At least 1 is used, so a tiny sigma still blurs.
    const int radius = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(data, width, height, radius, true);
        boxBlurPass(data, width, height, radius, false);
    }
    QImage out(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        uchar *row = out.scanLine(y);
        for (int x = 0; x < width; ++x)
            row[x] = uchar(std::clamp(std::lround(data[size_t(y) * size_t(width) + size_t(x)]), 0L, 255L));
    }
    return out;
}

// The content item in an unshown window of exactly its frame, captured twice: over black and over white.
// The two captures give back the content's own alpha, which a window grab alone does not keep.
QImage captureContent(QQuickItem *content, QSizeF size, bool isDark)
{
    QQuickWindow window;
    window.setFlag(Qt::FramelessWindowHint);
    // A window has whole units, so a fractional size is rounded up, while the item itself keeps
    // the exact size.
    window.resize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    content->setParentItem(window.contentItem());
    content->setPosition(QPointF(0, 0));
    content->setSize(size);

    // Set on the content root, so every item below inherits the scheme and the opaque preview surfaces.
    VantreEnvironment *environment = VantreEnvironment::of(content);
    environment->setDark(isDark);
    environment->setPreviewOpaque(true);

    window.setColor(Qt::black);
    // Waits after the scheme is set, so the content can react to it before the first grab. There
    // is no wait before the second grab, because the two pictures should differ in their
    // background alone.
    settle(settleMs);
    const QImage overBlack = window.grabWindow().convertToFormat(QImage::Format_ARGB32);
    window.setColor(Qt::white);
    const QImage overWhite = window.grabWindow().convertToFormat(QImage::Format_ARGB32);
    // The window is about to be destroyed, while the item belongs to the caller and is deleted
    // there.
    content->setParentItem(nullptr);
    // The loop below reads both captures at the same coordinates, so their sizes must agree.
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
            // Adding 1 before dividing by 3 rounds the average to nearest. Half transparent red
            // gives (128, 0, 0) over black and (255, 127, 127) over white: the sum is 381, the
            // average 127 and alpha 128. Equal pixels give 255, and black against white gives 0.
            const int alpha = std::clamp(255 - (differences + 1) / 3, 0, 255);
            // The capture over black is already colour times alpha, which is what a premultiplied
            // pixel stores. The minimum stops rounding from lifting a channel above alpha, which
            // that format does not allow.
            out[x] = qRgba(std::min(qRed(black[x]), alpha), std::min(qGreen(black[x]), alpha),
                std::min(qBlue(black[x]), alpha), alpha);
        }
    }
    // Relates the captured pixels to the window's rounded size: a width of 300.5 makes a window of
    // 301, and 602 captured pixels then give a ratio of 2.
    result.setDevicePixelRatio(overBlack.width() / std::max(1.0, std::ceil(size.width())));
    return result;
}

} // namespace

bool VantrePreviewRenderer::render(const ContentFactory &makeContent, const QString &path, QSizeF size, bool isDark)
{
    const Look look = lookFor(isDark);

    // The framed content has exactly `size`, so the composition fits in size plus the two margins.
    const QSizeF canvasSize(size.width() + 2 * margin, size.height() + 2 * margin);
    QQuickWindow probe;
    const qreal scale = probe.effectiveDevicePixelRatio();
    // Content of 300 by 200 gives a canvas of 348 by 248 units, which at scale 2 is 696 by 496
    // pixels.
    const QSize pixels(int(std::ceil(canvasSize.width() * scale)), int(std::ceil(canvasSize.height() * scale)));

    QImage canvas;
    // An empty or invalid size, or a side above 32768 pixels, leaves the canvas null and ends the
    // call before any content is made.
    if (size.isValid() && !size.isEmpty() && pixels.width() <= 32768 && pixels.height() <= 32768)
        canvas = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) {
        printError("Failed to allocate bitmap for", path);
        return false;
    }
    canvas.setDevicePixelRatio(scale);

    // The item that makeContent returns is owned here and deleted right after the capture. A
    // missing factory or a null item takes the same error path as a failed capture.
    std::unique_ptr<QQuickItem> content(makeContent ? makeContent() : nullptr);
    const QImage captured = content ? captureContent(content.get(), size, isDark) : QImage();
    content.reset();
    if (captured.isNull()) {
        printError("Failed to allocate bitmap for", path);
        return false;
    }

    const QRectF frame(QPointF((canvasSize.width() - size.width()) / 2, (canvasSize.height() - size.height()) / 2),
        size);
    const QPainterPath outline = continuousRoundedRect(frame, cornerRadius);

    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // Top-leading to bottom-trailing in the canvas's own unit square, as a desktop wallpaper would be.
    QLinearGradient gradient(0, 0, 1, 1);
    // In this mode the points (0, 0) and (1, 1) are the corners of the filled rectangle, so the
    // gradient fits a canvas of whatever size.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, look.gradient[0]);
    gradient.setColorAt(0.5, look.gradient[1]);
    gradient.setColorAt(1, look.gradient[2]);
    painter.fillRect(QRectF(QPointF(0, 0), canvasSize), gradient);

    // The shadow of the framed shape: its coverage, blurred, tinted and moved down.
    {
        QImage coverage(pixels, QImage::Format_Grayscale8);
        coverage.fill(0);
        QPainter mask(&coverage);
        mask.setRenderHint(QPainter::Antialiasing);
        // This image has no device pixel ratio set, so the painter is scaled by hand. The blur
        // also counts in pixels, which is why its sigma is multiplied by scale below: 11 at scale
        // 1, 22 at scale 2.
        mask.scale(scale, scale);
        mask.fillPath(outline.translated(0, shadowOffsetY), Qt::white);
        mask.end();
        const QImage blurred = blurredCoverage(coverage, shadowBlur / 2 * scale);
        QImage shadow(pixels, QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        const QColor tint = look.shadow;
        for (int y = 0; y < pixels.height(); ++y) {
            const uchar *in = blurred.constScanLine(y);
            QRgb *out = reinterpret_cast<QRgb *>(shadow.scanLine(y));
            for (int x = 0; x < pixels.width(); ++x) {
                // Full coverage of 255 gives an alpha of 107 with the dark look's 0.42 and 51 with
                // the light look's 0.2.
                const int alpha = int(std::lround(in[x] * tint.alphaF()));
                out[x] = qPremultiply(qRgba(tint.red(), tint.green(), tint.blue(), alpha));
            }
        }
        shadow.setDevicePixelRatio(scale);
        painter.drawImage(QPointF(0, 0), shadow);
    }

    // The content clipped to the rounded frame with antialiased edges, then the border inside the edge.
    {
        // Clipping happens on a layer of its own, because DestinationIn on the canvas would erase
        // the gradient and shadow outside the frame.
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
        // The mode has to go back before the border is stroked, or the stroke would act as a mask
        // and wipe out the content.
        framed.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // A stroke is centred on its path, so moving the path in by half the width puts its outer
        // side on the frame's edge. The radius shrinks by the same 0.375, to 15.625, which keeps
        // the two curves parallel.
        const qreal inset = borderWidth / 2;
        const QPainterPath border = continuousRoundedRect(frame.adjusted(inset, inset, -inset, -inset),
            cornerRadius - inset);
        framed.strokePath(border, QPen(look.border, borderWidth));
        framed.end();
        painter.drawImage(QPointF(0, 0), layer);
    }
    painter.end();

    // Encoding into memory first means that a failure here leaves the target path untouched.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !canvas.save(&buffer, "PNG")) {
        printError("Failed to encode PNG for", path);
        return false;
    }

    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath())) {
        printError("Failed to write", path, QStringLiteral("cannot create the directory %1").arg(target.absolutePath()));
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target in commit. When opening,
    // writing or committing fails, or the write falls short, an existing file at the path keeps
    // its content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        printError("Failed to write", path, file.errorString());
        return false;
    }
    return true;
}
