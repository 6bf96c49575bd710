#pragma once

#include "VantreIconExporterTypes.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

class QPainter;

// Draws the application icon at every size of a desktop icon set and writes the PNG files into a directory:
// a rounded square with a vertical two-colour gradient, a faint white border and a white kit glyph.
namespace VantreIconExporter {

// The files of the set, in the order they are written.
inline constexpr IconFile iconFiles[] = {
    { "icon_16x16.png", 16 },
    { "icon_16x16@2x.png", 32 },
    { "icon_32x32.png", 32 },
    { "icon_32x32@2x.png", 64 },
    { "icon_128x128.png", 128 },
    { "icon_128x128@2x.png", 256 },
    { "icon_256x256.png", 256 },
    { "icon_256x256@2x.png", 512 },
    { "icon_512x512.png", 512 },
    { "icon_512x512@2x.png", 1024 },
};

// The sizes, in pixels, of a desktop icon theme's fixed-size application icons (hicolor: 48 is the one the
// icon theme rules ask every application to install).
inline constexpr int themeSizes[] = { 16, 22, 24, 32, 48, 64, 128, 256, 512 };

// The side of the scalable icon's canvas, in SVG user units.
inline constexpr int svgUnits = 512;

// Paints the icon into the square from (0, 0) to (s, s) of `painter`, whatever it paints on.
void paintIcon(
    QPainter *painter, double s, const QString &symbolName, const QColor &topColor, const QColor &bottomColor);

// The icon at s by s pixels (RGBA, 8 bits per sample). An unknown symbol name gives the icon without a symbol.
QImage renderIcon(int pixels, const QString &symbolName, const QColor &topColor, const QColor &bottomColor);

// The icon as an SVG document of svgUnits by svgUnits into *svg, drawn by the same painting as renderIcon with
// the glyph as vector paths. False when it cannot be drawn.
bool renderSvg(const QString &title, const QString &symbolName, const QColor &topColor, const QColor &bottomColor,
    QByteArray *svg, QString *errorText);

// Creates dir with its parents, then writes every file of iconFiles in order, replacing existing ones.
// Each file is written to a temporary file beside it and renamed, so a failed write leaves no partial
// file; files written before a failure stay. False at the first failure, and the text names its path:
// "<path>: <reason>".
bool exportIconset(const QString &dir, const QString &symbolName, const QColor &topColor, const QColor &bottomColor,
    QString *errorText);

// Writes the icon into an icon theme's directory (for example <prefix>/share/icons/hicolor) as
// <N>x<N>/apps/<iconName>.png for every size of themeSizes and scalable/apps/<iconName>.svg, each atomically,
// creating the folders. False at the first failure, with the text as for exportIconset.
bool exportIconTheme(const QString &themeDir, const QString &iconName, const QString &symbolName,
    const QColor &topColor, const QColor &bottomColor, QString *errorText);

} // namespace VantreIconExporter
