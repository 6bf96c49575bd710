/*
 * Draws a rounded rectangle as a coverage mask, blurs and tints it, and keeps the result as an
 * image that later paints only copy. Setters and size changes drop that image; the next paint
 * rebuilds it through render, which reads no item state. The item includes a margin on every side,
 * so paint shrinks its rectangle by extent to find the casting shape before applying the offset.
 */
#include "VantreShadow.h"

#include "VantreShapePath.h"

#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Three box blurs in a row approximate a Gaussian (central limit); these widths give standard deviation sigma.
std::array<int, 3> boxesForGauss(double sigma)
{
    // The width three equal boxes would need is rarely an odd whole number, so the passes mix the
    // odd widths around it. For sigma 2 it is sqrt(17), about 4.12: lower drops from 4 to 3, upper
    // is 5, m rounds 1.5 to 2, and the widths are 3, 3, 5.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int lower = int(std::floor(ideal));
    // An odd width has a centre pixel, so the blur does not shift the image.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = std::round(
        (12.0 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3.0 * lower - 3.0 * 3.0) / (-4.0 * lower - 4.0));
    std::array<int, 3> sizes {};
    for (int i = 0; i < 3; ++i)
        sizes[i] = i < m ? lower : upper;
    return sizes;
}

// One running-sum box blur of radius r along rows (or columns) of an 8-bit coverage buffer.
void boxBlur(std::vector<float> &src, std::vector<float> &dst, int w, int h, int r, bool horizontal)
{
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const auto at = [&](int line, int i) -> size_t { return horizontal ? size_t(line) * w + i : size_t(i) * w + line; };
    const float scale = 1.0f / float(2 * r + 1);
    for (int line = 0; line < lines; ++line) {
        // The window starts centred on pixel 0, then gains and drops one pixel per step, so the
        // cost hardly depends on r. Pixels outside the buffer count as zero while the divisor
        // stays 2r + 1, so coverage fades towards the borders.
        float sum = 0.0f;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < length) ? src[at(line, i)] : 0.0f;
        for (int i = 0; i < length; ++i) {
            dst[at(line, i)] = sum * scale;
            const int add = i + r + 1, drop = i - r;
            if (add < length)
                sum += src[at(line, add)];
            if (drop >= 0)
                sum -= src[at(line, drop)];
        }
    }
    // Leaves the result in src, so passes chain with the same arguments.
    std::swap(src, dst);
}

} // namespace

VantreShadow::VantreShadow(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, &VantreShadow::invalidate);
    connect(this, &QQuickItem::heightChanged, this, &VantreShadow::invalidate);
}

void VantreShadow::invalidate()
{
    m_cache = QImage();
    update();
}

// One signal serves every property, so a binding on extent is also re-evaluated when blur or an
// offset changes.
#define VANTRE_SHADOW_SETTER(Setter, member, Type)                                                                     \
    void VantreShadow::Setter(Type value)                                                                              \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        invalidate();                                                                                                  \
        Q_EMIT changed();                                                                                              \
    }
VANTRE_SHADOW_SETTER(setRadius, m_radius, qreal)
VANTRE_SHADOW_SETTER(setContinuous, m_continuous, bool)
VANTRE_SHADOW_SETTER(setColor, m_color, const QColor &)
VANTRE_SHADOW_SETTER(setBlur, m_blur, qreal)
VANTRE_SHADOW_SETTER(setOffsetX, m_offsetX, qreal)
VANTRE_SHADOW_SETTER(setOffsetY, m_offsetY, qreal)
VANTRE_SHADOW_SETTER(setKnockout, m_knockout, bool)
#undef VANTRE_SHADOW_SETTER

qreal VantreShadow::extent() const
{
    const double sigma = std::max<double>(m_blur, 0.0) / 2.0;
    // Three sigma holds nearly all of a Gaussian; the larger offset is added to every side alike.
    // Blur 4 with offsetY 2 gives 6 + 2 + 1 = 9.
    return std::ceil(3.0 * sigma + std::max(std::abs(m_offsetX), std::abs(m_offsetY))) + 1.0;
}

QImage VantreShadow::render(
    const QSizeF &size, const QRectF &shape, qreal radius, bool continuous, const QColor &color, qreal blur, qreal dpr)
{
    const int w = int(std::ceil(size.width() * dpr));
    const int h = int(std::ceil(size.height() * dpr));
    if (w <= 0 || h <= 0 || color.alpha() == 0)
        return {};

    QImage coverage(w, h, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPath(VantreShapePath::roundedRect(shape, radius, continuous));
    }

    std::vector<float> a(size_t(w) * h), b(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar *line = coverage.constScanLine(y);
        for (int x = 0; x < w; ++x)
            a[size_t(y) * w + x] = line[x] / 255.0f;
    }
    // Sigma is in device pixels here: blur 4 at dpr 2 gives 4. A zero or negative blur skips the
    // passes and keeps the sharp mask.
    const double sigma = blur / 2.0 * dpr;
    if (sigma > 0.1) {
        for (int box : boxesForGauss(sigma)) {
            const int r = (box - 1) / 2;
            boxBlur(a, b, w, h, r, true);
            boxBlur(a, b, w, h, r, false);
        }
    }

    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    const QColor rgb = color.toRgb();
    const float alpha = rgb.alphaF();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Running sums can drift slightly outside 0..1 through float rounding. The format is
            // premultiplied, so k scales the colour channels too: coverage 0.5 at alpha 0.5 turns
            // red 200 into 50.
            const float k = std::clamp(a[size_t(y) * w + x], 0.0f, 1.0f) * alpha;
            line[x] = qRgba(int(rgb.red() * k + 0.5f), int(rgb.green() * k + 0.5f), int(rgb.blue() * k + 0.5f),
                int(255.0f * k + 0.5f));
        }
    }
    image.setDevicePixelRatio(dpr);
    return image;
}

void VantreShadow::paint(QPainter *painter)
{
    if (m_color.alpha() == 0 || width() <= 0 || height() <= 0)
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The ratio stored in the image reveals a move to a screen with another scale, which calls no
    // setter.
    if (m_cache.isNull() || !qFuzzyCompare(m_cache.devicePixelRatio(), dpr)) {
        const qreal e = extent();
        const QRectF shape = QRectF(0, 0, width(), height()).adjusted(e, e, -e, -e).translated(m_offsetX, m_offsetY);
        m_cache = render(QSizeF(width(), height()), shape, m_radius, m_continuous, m_color, m_blur, dpr);
        if (m_knockout && !m_cache.isNull()) {
            QPainter clear(&m_cache);
            clear.setRenderHint(QPainter::Antialiasing, true);
            clear.setCompositionMode(QPainter::CompositionMode_Clear);
            // Erases the caster's own outline, without the offset, so only the shadow outside it
            // remains.
            clear.fillPath(VantreShapePath::roundedRect(
                               QRectF(0, 0, width(), height()).adjusted(e, e, -e, -e), m_radius, m_continuous),
                Qt::black);
        }
    }
    if (!m_cache.isNull())
        painter->drawImage(QPointF(0, 0), m_cache);
}
