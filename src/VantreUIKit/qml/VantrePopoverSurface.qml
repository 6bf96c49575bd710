import QtQuick
import VantreUIKit

// The popover's background, laid behind all its content. Opaque when the preview flag, reduced transparency
// or increased contrast asks for it (dark (0.145, 0.149, 0.165), light (0.96, 0.965, 0.978)); otherwise the
// translucent popover material (VantreVibrancyBackground). No animation between the two.
//
// It also draws the popover's frame (VantrePopoverFrame), except in a preview, whose renderer frames the
// picture itself. In a window with an alpha channel (no reduced transparency: a compositor runs) the corners are
// rounded, a light outline runs inside the edge and a soft shadow falls outside it, into the transparent margin
// that the host leaves around the surface (VantrePopoverFrame::shadowMargins). In a window without one the
// surface stays a rectangle with a solid outline inside its edge.
Item {
    id: root

    readonly property bool dark: VantreEnvironment.dark
    readonly property bool opaque: VantreEnvironment.previewOpaque || VantreEnvironment.reduceTransparency
                                   || VantreEnvironment.increasedContrast
    readonly property bool framed: !VantreEnvironment.previewOpaque
    readonly property bool rounded: framed && !VantreEnvironment.reduceTransparency
    readonly property real radius: rounded ? VantrePopoverFrame.cornerRadius : 0

    VantreShadow {
        objectName: "shadow"
        visible: root.rounded
        anchors.fill: parent
        anchors.margins: -extent
        radius: root.radius
        color: VantrePopoverFrame.shadow(root.dark)
        blur: VantrePopoverFrame.shadowBlur
        offsetY: VantrePopoverFrame.shadowOffsetY
        // The translucent material must not show its own shadow through itself.
        knockout: true
    }

    VantreShape {
        objectName: "opaqueFill"
        anchors.fill: parent
        visible: root.opaque
        radius: root.radius
        fillColor: VantreStyle.popoverOpaque(root.dark)
    }

    Loader {
        anchors.fill: parent
        active: !root.opaque
        sourceComponent: VantreVibrancyBackground {
            material: VantreVibrancyBackground.Material.Popover
            blendingMode: VantreVibrancyBackground.BlendingMode.BehindWindow
        }
        // Bound here: the component itself is made in the loader's context, which does not see this file's ids.
        onLoaded: item.radius = Qt.binding(() => root.radius)
    }

    VantreShape {
        objectName: "outline"
        anchors.fill: parent
        visible: root.framed
        radius: root.radius
        fillColor: "transparent"
        strokeColor: root.rounded ? VantrePopoverFrame.outline(root.dark) : VantrePopoverFrame.opaqueOutline(root.dark)
        strokeWidth: root.rounded ? VantrePopoverFrame.outlineWidth : VantrePopoverFrame.opaqueOutlineWidth
    }
}
