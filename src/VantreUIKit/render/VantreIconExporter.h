#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <stdexcept>

class QPainter;

// Draws the application icon at every size of a desktop icon set and writes the PNG files into a directory:
// a rounded square with a vertical two-colour gradient, a faint white border and a white kit glyph.
namespace VantreIconExporter {

// Thrown when the directory cannot be created or a file cannot be written; what() names the path.
class ExportError : public std::runtime_error {
public:
    ExportError(const QString &path, const QString &reason);
    QString path() const { return m_path; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    QString m_path;
};

struct IconFile {
    const char *name;
    int pixels;
};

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

// The icon as an SVG document of svgUnits by svgUnits, drawn by the same painting as renderIcon with the glyph
// as vector paths; empty when it cannot be drawn.
QByteArray renderSvg(
    const QString &title, const QString &symbolName, const QColor &topColor, const QColor &bottomColor);

// Creates dir with its parents, then writes every file of iconFiles in order, replacing existing ones.
// Each file is written to a temporary file beside it and renamed, so a failed write leaves no partial
// file; files written before a failure stay. Throws ExportError.
void exportIconset(const QString &dir, const QString &symbolName, const QColor &topColor, const QColor &bottomColor);

// Writes the icon into an icon theme's directory (for example <prefix>/share/icons/hicolor) as
// <N>x<N>/apps/<iconName>.png for every size of themeSizes and scalable/apps/<iconName>.svg, each atomically,
// creating the folders. Throws ExportError.
void exportIconTheme(const QString &themeDir, const QString &iconName, const QString &symbolName,
    const QColor &topColor, const QColor &bottomColor);

} // namespace VantreIconExporter
