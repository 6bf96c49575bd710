#pragma once

#include <QSizeF>
#include <QString>
#include <functional>

class QQuickItem;

// Renders a Qt Quick item tree into a PNG as it would look floating over a coloured desktop: the content
// framed to its real size, rounded, with a thin light border and a soft drop shadow, on a diagonal
// three-colour gradient. Nothing is shown on screen; works on the offscreen platform.
//
// The picture is 48 points wider and taller than the content (24-point margins) and has as many pixels
// per point as the platform gives windows (the tooling mode sets QT_SCALE_FACTOR=2 for 2 pixels per point).
namespace VantrePreviewRenderer {

// Builds the content root item. Called once per render; the renderer takes ownership of the item.
// Returning nullptr is reported like a failed capture.
using ContentFactory = std::function<QQuickItem *()>;

// Renders the content in the light or dark scheme with the kit's opaque preview surfaces (set on the
// content root through VantreEnvironment, so the whole tree inherits them) and writes path atomically,
// creating its directory first. Must run on the GUI thread of a QGuiApplication.
//
// Returns true when the file was written; otherwise false, with one of these in errorText:
//   "Failed to allocate bitmap for <path>"  the canvas image or the content capture could not be made
//   "Failed to encode PNG for <path>"       the image could not be encoded
//   "Failed to write <path>: <reason>"      the directory or the file could not be written
bool render(const ContentFactory &makeContent, const QString &path, QSizeF size, bool isDark, QString *errorText);

} // namespace VantrePreviewRenderer
