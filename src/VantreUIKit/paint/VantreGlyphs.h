#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;

// The kit's symbol set: one SVG per symbol name, drawn on a 24 by 24 unit grid with a shared stroke width,
// shipped as resources at ":/qt/qml/VantreUIKit/glyphs/<name>.svg".
//
// Artwork convention: ink is black (#000); white (#fff) strokes cut out of the ink beneath them (the chevron
// of a filled circle). Rendering turns that into coverage and tints it, so the result is one colour with alpha.
//
// Sizing rule: a symbol set at point size p draws its 24-unit grid at 1.1 × p logical pixels. The artwork
// keeps about 2 units of margin, so a full-height symbol has ink about 0.92 × p tall: it stands roughly from
// the baseline to the ascender of text of the same size, a little above the cap height. A symbol's natural
// size is the box around its ink at that scale.
//
// Weight: QFont::Weight values. Heavier weights scale every stroke width (Medium × 1.16, DemiBold × 1.32,
// lighter weights thinner), so filled parts grow by their outline too. Where strokes would come out thinner
// than about 1.1 device pixels (small sizes on 1x screens) they are widened a little, like a font's small
// optical sizes; ink bounds and natural sizes always describe the nominal weight.
//
// Every function is safe to call from any thread; an unknown name draws nothing and yields empty results.
namespace VantreGlyphs {

inline constexpr double gridUnits = 24.0;
inline constexpr double gridPerPoint = 1.1;

// The names of every shipped glyph, sorted.
QStringList names();
bool exists(const QString &name);
// ":/qt/qml/VantreUIKit/glyphs/<name>.svg", or an empty string for an unknown name.
QString resourcePath(const QString &name);

// The factor applied to the artwork's stroke widths for a QFont::Weight value.
double strokeScale(int weight);

// The box around the glyph's ink in grid units (0..24, y down) at that weight; empty for an unknown name.
QRectF inkBounds(const QString &name, int weight = QFont::Normal);
// The ink box at a point size, in logical pixels; empty for an unknown name.
QSizeF naturalSize(const QString &name, qreal pointSize, int weight = QFont::Normal);

// ARGB32_Premultiplied image of pixelSize, transparent, with the glyph's ink fitted into it (aspect kept)
// and centred, tinted in color. A null image for an unknown name or an empty size.
QImage image(const QString &name, const QSize &pixelSize, const QColor &color, int weight = QFont::Normal);

// Draws the glyph's ink fitted into rect (painter coordinates, aspect kept), centred, tinted in color.
// Renders at the painter's device resolution, so scaled painters (2x previews) stay sharp.
void paintFitted(
    QPainter *painter, const QString &name, const QRectF &rect, const QColor &color, int weight = QFont::Normal);

// Draws the glyph's ink fitted into rect as paintFitted does, but as vector paths, for painters whose device
// keeps them (an SVG generator, a PDF). Only the ink is tinted: white cut-outs stay white, so this suits
// glyphs drawn on a white-free ground or without cut-outs.
void paintVector(
    QPainter *painter, const QString &name, const QRectF &rect, const QColor &color, int weight = QFont::Normal);

// Draws the glyph at a point size with its ink centred on center (painter coordinates), the grid placed on
// whole device pixels so that strokes land the same way wherever the symbol sits.
void paintAtPointSize(QPainter *painter, const QString &name, const QPointF &center, qreal pointSize,
    const QColor &color, int weight = QFont::Normal);

} // namespace VantreGlyphs
