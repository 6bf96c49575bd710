import QtQuick
import VantreUIKit

// The kit's ease-out on one property, as a Behavior: a change eases over `motion` (VantreMotion.quick or
// VantreMotion.transition), and applies at once when that animation is absent (reduced motion).
//
//     VantreEase on x { motion: VantreMotion.quick(control.reduceMotion) }
Behavior {
    id: ease

    property vantreAnimation motion

    enabled: motion.enabled

    NumberAnimation {
        duration: ease.motion.duration
        easing.type: Easing.Bezier
        easing.bezierCurve: VantreMotion.easeOutCurve
    }
}
