import QtQuick
import QtQuick.Templates as T
import VantreUIKit

// A Qt Quick Controls button in the kit's accent style: a filled plate (`tint`, or brand when undefined) with
// a white semibold label; `compact` is the small variant (11.5 pt, padding 10 by 4.5, radius r6) of the
// regular one (12.5 pt, 14 by 7, r8). Pressed: plate opacity × 0.82 and scale 0.98 about the centre, eased
// over VantreMotion.quick; under reduced motion the plate changes at once and nothing shrinks. Disabled:
// disabledFill plate and disabledInk label, pressed or not. The button keeps its own clicked().
// `toolTipText`, when not empty, shows as a tooltip while hovered. Space, Return and Enter activate a focused
// button; keyboard focus shows as the kit's focus ring.
T.Button {
    id: root

    property bool compact: false
    property var tint: undefined
    property string toolTipText

    readonly property bool dark: VantreEnvironment.dark
    readonly property bool reduceMotion: VantreEnvironment.reduceMotion
    readonly property color fill: tint === undefined || tint === null ? VantreStyle.brand(dark) : tint

    // 0 at rest, 1 while held down; the plate and the scale follow it.
    property real pressAmount: down && enabled ? 1 : 0
    Behavior on pressAmount {
        enabled: VantreMotion.quick(root.reduceMotion).enabled
        NumberAnimation {
            duration: VantreMotion.quickDuration(root.reduceMotion)
            easing.type: Easing.Bezier
            easing.bezierCurve: VantreMotion.easeOutCurve
        }
    }

    scale: enabled && !reduceMotion ? 1 - 0.02 * pressAmount : 1
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    leftPadding: compact ? 10 : 14
    rightPadding: compact ? 10 : 14
    topPadding: compact ? 4.5 : 7
    bottomPadding: compact ? 4.5 : 7
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    // Qt names controls for screen readers only once one runs; the kit does so itself, on every platform.
    Accessible.role: Accessible.Button
    Accessible.name: text
    // Return and Enter activate a focused button as Space does.
    Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) root.clicked() }
    Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) root.clicked() }

    contentItem: VantreText {
        text: root.text
        size: root.compact ? 11.5 : 12.5
        weight: Font.DemiBold
        color: root.enabled ? "white" : VantreStyle.disabledInk(root.dark)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true // the button itself is read, with its text
    }

    background: VantreShape {
        objectName: "plate"
        radius: root.compact ? VantrePrimitive.r6 : VantrePrimitive.r8
        fillColor: root.enabled
                   ? VantreStyle.withOpacity(root.fill, 1 - (1 - VantreStyle.accentPressedFactor) * root.pressAmount)
                   : VantreStyle.disabledFill(root.dark)
    }

    VantreFocusRing {
        shown: root.visualFocus
        controlRadius: root.compact ? VantrePrimitive.r6 : VantrePrimitive.r8
        dark: root.dark
    }

    VantreToolTip {
        text: root.toolTipText
        visible: root.hovered && root.toolTipText.length > 0
    }
}
