#pragma once

#include "VantreAnimation.h"

#include <QEasingCurve>

#include <optional>

// The kit's two animation curves. Both disappear when the user asked for reduced motion.
namespace VantreMotion {

inline constexpr double quickDuration = 0.14;
inline constexpr double transitionDuration = 0.16;

// Press feedback of the buttons: ease-out over 0.14 s, or none under reduced motion.
std::optional<VantreAnimation> quick(bool reduceMotion);
// Changes of panel: ease-out over 0.16 s, or none under reduced motion.
std::optional<VantreAnimation> transition(bool reduceMotion);

// The ease-out curve both animations use: the cubic Bézier (0, 0) (0.58, 1) (1, 1) that desktop toolkits call
// "ease out" — quick start, gentle landing.
QEasingCurve easeOut();

} // namespace VantreMotion
