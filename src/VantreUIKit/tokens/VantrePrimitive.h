#pragma once

// The kit's measures, in points (one point is one Qt logical pixel). Views take every spacing, corner radius
// and line width from here instead of writing the number.
namespace VantrePrimitive {

// Spacing scale.
inline constexpr double s4 = 4.0;
inline constexpr double s8 = 8.0;
inline constexpr double s10 = 10.0;
inline constexpr double s12 = 12.0;
inline constexpr double s14 = 14.0;
inline constexpr double s16 = 16.0;

// Corner radii. r6 is deliberately 6.5: the hover plate of an icon control and the compact button plate read
// as slightly rounder than 6 at their small size. Every other radius equals its name.
inline constexpr double r6 = 6.5;
inline constexpr double r8 = 8.0; // regular button plate, header icon tile
inline constexpr double r10 = 10.0; // cards
inline constexpr double r12 = 12.0;
inline constexpr double r16 = 16.0;

// Side of the square hit area (and frame) of an icon control.
inline constexpr double minIconHit = 24.0;

// Outline stroke width and divider thickness at standard contrast, and the same under increased contrast.
inline constexpr double hairlineWidth = 0.5;
inline constexpr double strongLineWidth = 1.0;

// The line width that belongs to a contrast setting.
constexpr double lineWidth(bool increasedContrast)
{
    return increasedContrast ? strongLineWidth : hairlineWidth;
}

} // namespace VantrePrimitive
