#pragma once

#include <QSizeF>
#include <QUrl>

// The popover's root view as the tray and the preview mode both make it (through TarnwickPopoverViewFactory):
// one size, one source, one way of reporting a view that cannot be built.
namespace TarnwickPopoverViews {

// The popover's content size in points.
inline constexpr QSizeF popoverSize { 364, 432 };

QUrl popoverViewUrl();

} // namespace TarnwickPopoverViews
