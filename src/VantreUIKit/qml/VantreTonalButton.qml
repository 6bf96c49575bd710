import QtQuick
import VantreUIKit

// A button in the kit's tonal style: a faint subtleFill plate and a medium-weight label in `foreground` (the
// primary label colour when undefined); `compact` is the small variant (11.5 pt, padding 9 by 4, radius r6)
// of the regular one (12.5 pt, 12 by 6, r8). Pressed and enabled: plate opacity × 1.8 and scale 0.98, eased
// over VantreMotion.quick; under reduced motion the plate changes at once and nothing shrinks. Disabled:
// disabledInk label (whatever `foreground` is) on the resting plate. clicked() as usual; focus, keys, tooltip
// and accessibility as every kit button (VantreButtonBase).
VantreButtonBase {
    id: root

    property bool compact: false
    property var foreground: undefined

    readonly property bool dark: VantreEnvironment.dark
    readonly property bool reduceMotion: VantreEnvironment.reduceMotion

    property real pressAmount: down && enabled ? 1 : 0
    VantreEase on pressAmount {
        motion: VantreMotion.quick(root.reduceMotion)
    }

    scale: enabled && !reduceMotion ? 1 - 0.02 * pressAmount : 1
    focusRadius: compact ? VantrePrimitive.r6 : VantrePrimitive.r8
    leftPadding: compact ? 9 : 12
    rightPadding: compact ? 9 : 12
    topPadding: compact ? 4 : 6
    bottomPadding: compact ? 4 : 6
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    contentItem: VantreText {
        text: root.text
        size: root.compact ? 11.5 : 12.5
        weight: Font.Medium
        color: !root.enabled ? VantreStyle.disabledInk(root.dark)
                             : root.foreground === undefined || root.foreground === null
                               ? VantreStyle.primaryLabel(root.dark) : root.foreground
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true // the button itself is read, with its text
    }

    background: VantreShape {
        objectName: "plate"
        radius: root.focusRadius
        fillColor: VantreStyle.withOpacity(VantreStyle.subtleFill(root.dark),
                                           1 + (VantreStyle.tonalPressedFactor - 1) * root.pressAmount)
    }
}
