import QtQuick
import VantreUIKit

// The keyboard focus ring: an outline in the brand colour just outside its parent control, shown while the
// control has focus from the keyboard (Tab, Backtab) and never after a click. Declare it inside the control:
//
//     VantreFocusRing { shown: root.visualFocus; controlRadius: VantrePrimitive.r6 }
//
// `controlRadius` is the control's own corner radius; the ring's corners grow by the gap so the two stay parallel.
// `inset` draws the ring just inside the control's edge instead, for a control that fills a clipping view edge to
// edge (a list's row), where a ring outside it would be cut off.
VantreShape {
    id: ring

    property bool shown: false
    property real controlRadius: 0
    property bool inset: false
    readonly property bool dark: VantreEnvironment.dark
    // Space between the control's edge and the ring, and the ring's width.
    readonly property real gap: 1
    readonly property real lineWidth: 2

    objectName: "focusRing"
    visible: shown
    anchors.fill: parent
    anchors.margins: inset ? gap : -(gap + lineWidth)
    radius: controlRadius <= 0 ? 0 : inset ? Math.max(0, controlRadius - gap) : controlRadius + gap + lineWidth
    fillColor: "transparent"
    strokeColor: VantreStyle.brand(dark)
    strokeWidth: lineWidth
}
