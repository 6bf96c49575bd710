import QtQuick
import VantreUIKit

// The popover's background, laid behind all its content. Opaque when the preview flag, reduced transparency
// or increased contrast asks for it (dark (0.145, 0.149, 0.165), light (0.96, 0.965, 0.978)); otherwise the
// translucent popover material (VantreVibrancyBackground). No animation between the two.
Item {
    id: root

    readonly property bool dark: VantreEnvironment.dark
    readonly property bool opaque: VantreEnvironment.previewOpaque || VantreEnvironment.reduceTransparency
                                   || VantreEnvironment.increasedContrast

    Rectangle {
        objectName: "opaqueFill"
        anchors.fill: parent
        visible: root.opaque
        color: VantreStyle.popoverOpaque(root.dark)
    }

    Loader {
        anchors.fill: parent
        active: !root.opaque
        sourceComponent: VantreVibrancyBackground {
            material: VantreVibrancyBackground.Material.Popover
            blendingMode: VantreVibrancyBackground.BlendingMode.BehindWindow
        }
    }
}
