import QtQuick
import VantreUIKit

// The translucent popover material. Linux has no system material, so this is the popover colour at
// VantreStyle.popoverTranslucentOpacity over whatever the compositor shows behind the window, and, while it
// is shown in a top-level window on X11, the window asks the window manager to blur what lies behind it
// (VantreBlurBehind). The window itself must have an alpha channel (a transparent window colour) for the
// desktop to show through; without one the fill simply reads as a slightly lighter or darker plate.
Item {
    id: root

    enum Material { Popover = 6 }
    enum BlendingMode { BehindWindow = 0, WithinWindow = 1 }

    property int material: VantreVibrancyBackground.Material.Popover
    property int blendingMode: VantreVibrancyBackground.BlendingMode.BehindWindow
    // Corner radius of the material's shape, for a surface that rounds its window's corners.
    property real radius: 0

    readonly property bool dark: VantreEnvironment.dark

    VantreShape {
        objectName: "materialFill"
        anchors.fill: parent
        radius: root.radius
        fillColor: VantreStyle.popoverTranslucent(root.dark)
    }

    VantreBlurBehind {
        window: root.Window.window
        enabled: root.visible && root.blendingMode === VantreVibrancyBackground.BlendingMode.BehindWindow
    }
}
