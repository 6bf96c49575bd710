#pragma once

#include "VantreStatusNotifierItemTypes.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>

#include <optional>

// Tray images of a kit glyph. Panels draw the icon at 16 to 32 pixels (more on scaled screens) and cannot
// recolour it, so the images are one flat colour chosen for the panel.
namespace VantreStatusNotifierItemIcon {

QList<int> sizes();

// Light ink for a dark panel, dark ink for a light one.
QColor inkColor(bool darkPanel);
// The panel's own colour when it could be read from the screen; otherwise GNOME's top bar is dark in both
// colour schemes and other panels are guessed to follow the desktop's scheme.
bool panelIsDark(bool desktopIsDark, const std::optional<QColor> &panelColor = std::nullopt);

QImage image(const QString &symbol, int pixels, const QColor &color);
QList<VantreSniPixmap> pixmaps(const QString &symbol, const QColor &color);
QIcon icon(const QString &symbol, const QColor &color);

// A private directory for icon files that hosts load by name, into *dir: under $XDG_RUNTIME_DIR when set, else
// in the user's cache. Created with owner-only permissions; false when it cannot be made.
bool themeDirectory(const QString &appId, QString *dir, QString *errorText);
// Writes <dir>/<iconName>.png and the hicolor layout (<dir>/hicolor/<n>x<n>/apps/<iconName>.png) that icon
// theme lookups search. False when a file cannot be written or the symbol is unknown.
bool writeThemeIcons(const QString &dir, const QString &iconName, const QString &symbol, const QColor &color);
// Writes <dir>/<iconName>.svg and <dir>/hicolor/scalable/apps/<iconName>.svg: the glyph as a symbolic icon that
// GTK hosts recolour with the panel's text colour (for names ending in "-symbolic") and Plasma and LXQt
// recolour by its colour-scheme class; `color` is the ink for hosts that recolour nothing.
bool writeSymbolicIcon(const QString &dir, const QString &iconName, const QString &symbol, const QColor &color);

} // namespace VantreStatusNotifierItemIcon
