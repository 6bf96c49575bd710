#pragma once

#include "VantrePrimitive.h"
#include "VantreScheme.h"

#include <QColor>
#include <QMarginsF>

// The popover's own frame, where nothing else frames it: the window of a tray popup, and the picture the
// preview renderer draws around the content, so the two look alike.
//
// With an alpha channel (a compositor runs) the frame is a rounded shape with a thin light outline and a soft
// shadow below it, drawn in a transparent margin around the content. Without one the window is a plain
// rectangle: square corners and a solid outline of its own, light on the dark popover and dark on the light one,
// so its edge shows against any desktop (the fill itself stands off desktops of the other lightness).
namespace VantrePopoverFrame {

inline constexpr double cornerRadius = VantrePrimitive::r16;
inline constexpr double outlineWidth = 0.75;
// The shadow's blur radius (a Gaussian of half this standard deviation) and how far it falls below the shape.
inline constexpr double shadowBlur = 22.0;
inline constexpr double shadowOffsetY = 12.0;
// The outline of a frame without an alpha channel.
inline constexpr double opaqueOutlineWidth = 1.0;

// The transparent room around the content that the shadow needs: 24 points on every side, the shadow's fall
// below. The shadow's last visible shade lies inside it (at 24 points past the shape a blur of 22 leaves under
// 1/100 of its colour), so the window's edge never cuts it off.
inline constexpr double sideMargin = 24.0;
inline constexpr QMarginsF shadowMargins { sideMargin, sideMargin, sideMargin, sideMargin + shadowOffsetY };

inline QColor outline(VantreScheme scheme)
{
    return scheme == VantreScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.14f) : QColor::fromRgbF(1, 1, 1, 0.65f);
}

inline QColor shadow(VantreScheme scheme)
{
    return scheme == VantreScheme::dark ? QColor::fromRgbF(0, 0, 0, 0.42f) : QColor::fromRgbF(0, 0, 0, 0.2f);
}

inline QColor opaqueOutline(VantreScheme scheme)
{
    return scheme == VantreScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.26f) : QColor::fromRgbF(0, 0, 0, 0.3f);
}

} // namespace VantrePopoverFrame
