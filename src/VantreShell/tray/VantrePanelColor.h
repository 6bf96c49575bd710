#pragma once

#include <QColor>
#include <QPoint>

#include <optional>

// The colour of the panel that shows the tray, read from the screen where the desktop lets us: on X11, the
// panels are dock windows (and an XEmbed tray owns its selection window), so the pixels along their middle
// say how the panel looks, whatever theme or colour scheme drew it. Tray icons drawn in one flat colour take
// their ink from it.
namespace VantrePanelColor {

// The most common colour along the middle of the panel that contains `near` (logical coordinates, ignored
// when null), else of the largest panel. nullopt where panels are not X windows (GNOME's shell, Wayland) or
// none is found.
std::optional<QColor> sample(const QPoint &near = {});

} // namespace VantrePanelColor
