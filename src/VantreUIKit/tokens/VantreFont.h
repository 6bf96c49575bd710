#pragma once

#include <QFont>
#include <QString>

// The kit's text faces and sizes.
//
// Sizes are points in the kit's sense: one point is one Qt logical pixel, so 12.5 means text 12.5 logical
// pixels high (em), fractional sizes included, crisp at 2 device pixels per point. QFont::pixelSize() only
// takes whole numbers, so the size is given to QFont as the point size that the scene's font resolution turns
// into that many pixels (points × 72 / logical DPI).
//
// Faces: the desktop's general and fixed fonts (QFontDatabase::systemFont). Where there is no desktop to ask
// (the offscreen and minimal platforms used for previews and tests, whose "system font" is merely fontconfig's
// default) the kit prefers Inter when it is installed, a face that holds up at 10 to 14 pixels, and DejaVu Sans
// Mono (or the fixed system font) for the monospaced design.
//
// Fixed-width digits: a face's default figures are used as they are. Qt before 6.6 cannot switch OpenType
// features such as "tnum", so where the chosen face's figures are proportional (Inter) they stay proportional;
// with Qt 6.6 or later "tnum" is switched on. hasTabularDigits() tells which case holds.
namespace VantreFont {

QString family();
QString monospacedFamily();

// The QFont::setPointSizeF() value that renders `size` logical pixels high in a Qt Quick scene.
qreal pointSizeFor(qreal size);

// A kit font: size in points (= logical pixels), a QFont::Weight, the monospaced design, fixed-width digits.
QFont font(qreal size, int weight = QFont::Normal, bool monospaced = false, bool tabularDigits = false);

// Whether every digit 0-9 of the font has the same advance.
bool hasTabularDigits(const QFont &font);

} // namespace VantreFont
