#pragma once

#include "VantreStatusNotifierItemTypes.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>

// Tray images of a kit glyph. Panels draw the icon at 16 to 32 pixels (more on scaled screens) and cannot
// recolour it, so the images are one flat colour chosen for the panel.
namespace VantreStatusNotifierItemIcon {

QList<int> sizes();

// Light ink for a dark panel, dark ink for a light one.
QColor inkColor(bool darkPanel);
// GNOME's top bar is dark in both colour schemes; other panels follow the desktop's scheme.
bool panelIsDark(bool desktopIsDark);

QImage image(const QString &symbol, int pixels, const QColor &color);
QList<VantreSniPixmap> pixmaps(const QString &symbol, const QColor &color);
QIcon icon(const QString &symbol, const QColor &color);

// A private directory for icon files that hosts load by name: under $XDG_RUNTIME_DIR when set, else in the
// user's cache. Created with owner-only permissions; empty when it cannot be made.
QString themeDirectory(const QString &appId);
// Writes <dir>/<iconName>.png and the hicolor layout (<dir>/hicolor/<n>x<n>/apps/<iconName>.png) that icon
// theme lookups search. False when a file cannot be written or the symbol is unknown.
bool writeThemeIcons(const QString &dir, const QString &iconName, const QString &symbol, const QColor &color);

} // namespace VantreStatusNotifierItemIcon
