import QtQuick
import VantreUIKit

// One short message on an opaque plate, laid over the bottom of a surface rather than into its flow, so
// nothing beneath it moves when it comes or goes. The text is the primary label colour on the opaque
// popover fill (far above 4.5:1 in both schemes and with increased contrast); success or failure shows as
// the symbol's shape and colour beside it: "checkmark.circle" in green, "xmark.circle" in red. A long text
// wraps. `hovered` tells the owner that the pointer rests on it, so the message can stay while it is read.
// A screen reader announces it as a notification whenever it appears or its text changes.
Item {
    id: root

    property string text
    property bool isError: false
    readonly property bool hovered: hover.hovered
    readonly property color textColor: VantreStyle.primaryLabel(dark)
    readonly property color plateColor: VantreStyle.popoverOpaque(dark)

    readonly property bool dark: VantreEnvironment.dark
    readonly property bool increasedContrast: VantreEnvironment.increasedContrast

    implicitHeight: Math.max(label.implicitHeight, mark.implicitHeight) + 2 * VantrePrimitive.s8
    Accessible.role: Accessible.Notification
    Accessible.name: text

    VantreShape {
        objectName: "toastPlate"
        anchors.fill: parent
        radius: VantrePrimitive.r8
        fillColor: root.plateColor
        strokeColor: VantreStyle.hairline(root.dark, root.increasedContrast)
        strokeWidth: VantrePrimitive.lineWidth(root.increasedContrast)
    }

    VantreSymbol {
        id: mark
        objectName: "toastMark"
        x: VantrePrimitive.s10
        anchors.verticalCenter: parent.verticalCenter
        name: root.isError ? "xmark.circle" : "checkmark.circle"
        pointSize: 12
        weight: Font.Medium
        color: root.isError ? VantreStyle.red : VantreStyle.green
        Accessible.ignored: true
    }

    VantreText {
        id: label
        objectName: "toastText"
        x: mark.x + mark.width + 6
        width: root.width - x - VantrePrimitive.s10
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        size: 11
        weight: Font.Medium
        color: root.textColor
        wrapMode: Text.Wrap
        Accessible.ignored: true
    }

    HoverHandler {
        id: hover
    }
}
