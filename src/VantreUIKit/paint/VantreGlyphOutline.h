#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QString>

// A kit glyph as filled outlines instead of strokes, for programs that recolour an SVG by forcing its fill:
// GTK recolours "-symbolic" icons that way, so a stroked path would come out as a filled blob there.
namespace VantreGlyphOutline {

// The glyph's ink as one filled path on the 24-unit grid: every stroke widened into its outline, filled shapes
// kept, white cut-outs subtracted. Empty for an unknown name.
QPainterPath outline(const QString &name, int weight = QFont::Normal);

// A 16 by 16 SVG of the outline on the 24-unit grid, drawn in the current colour with KDE's colour-scheme class
// ("ColorScheme-Text", which Plasma and LXQt replace with the panel's text colour) and `ink` as the colour for
// programs that recolour nothing. Empty for an unknown name.
QByteArray symbolicSvg(const QString &name, const QColor &ink, int weight = QFont::Normal);

} // namespace VantreGlyphOutline
