pragma ComponentBehavior: Bound
import QtQuick
import VantreUIKit

// A button in the kit's accent style: a filled plate (`tint`, or brand when undefined) with a white semibold
// label; `compact` is the small variant (11.5 pt, padding 10 by 4.5, radius r6) of the regular one (12.5 pt,
// 14 by 7, r8). Pressed: plate opacity × 0.82 and scale 0.98 about the centre, eased over VantreMotion.quick;
// under reduced motion the plate changes at once and nothing shrinks. Disabled: disabledFill plate and
// disabledInk label, pressed or not. The button keeps its own clicked(). Focus, keys, tooltip and accessibility
// as every kit button (VantreButtonBase). `busy` says that the button's action is under way: the label gives way
// to three pulsing dots on a faded plate of the tint, whatever `enabled` says (callers disable a busy button so it
// cannot be pressed twice); the button keeps its width.
VantreButtonBase {
    id: root

    property bool compact: false
    property var tint: undefined
    property bool busy: false

    readonly property bool dark: VantreEnvironment.dark
    readonly property bool reduceMotion: VantreEnvironment.reduceMotion
    readonly property color fill: tint === undefined || tint === null ? VantreStyle.brand(dark) : tint

    // 0 at rest, 1 while held down; the plate and the scale follow it.
    property real pressAmount: down && enabled ? 1 : 0
    VantreEase on pressAmount {
        motion: VantreMotion.quick(root.reduceMotion)
    }

    scale: enabled && !reduceMotion ? 1 - 0.02 * pressAmount : 1
    focusRadius: compact ? VantrePrimitive.r6 : VantrePrimitive.r8
    leftPadding: compact ? 10 : 14
    rightPadding: compact ? 10 : 14
    topPadding: compact ? 4.5 : 7
    bottomPadding: compact ? 4.5 : 7
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    contentItem: VantreText {
        text: root.text
        size: root.compact ? 11.5 : 12.5
        weight: Font.DemiBold
        color: root.busy ? VantreStyle.withOpacity(VantreStyle.onAccent, 0)
                         : root.enabled ? VantreStyle.onAccent : VantreStyle.disabledInk(root.dark)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true // the button itself is read, with its text
    }

    background: VantreShape {
        objectName: "plate"
        radius: root.focusRadius
        fillColor: root.busy ? VantreStyle.withOpacity(root.fill, 0.6)
                             : root.enabled
                               ? VantreStyle.withOpacity(root.fill,
                                                         1 - (1 - VantreStyle.accentPressedFactor) * root.pressAmount)
                               : VantreStyle.disabledFill(root.dark)
    }

    Row {
        id: busyDots
        objectName: "busyIndicator"
        visible: root.busy
        anchors.centerIn: parent
        spacing: 3

        // One dot brightens after the other; under reduced motion they stand still.
        property int lit: 0
        Timer {
            running: root.busy && !root.reduceMotion
            repeat: true
            interval: 260
            onTriggered: busyDots.lit = (busyDots.lit + 1) % 3
        }

        Repeater {
            model: 3
            Rectangle {
                id: dot
                required property int index
                width: 3.5
                height: 3.5
                radius: 1.75
                color: VantreStyle.onAccent
                opacity: root.reduceMotion || dot.index === busyDots.lit ? 1 : 0.45
            }
        }
    }
}
