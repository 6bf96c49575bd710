import QtQuick
import QtQuick.Templates as T
import VantreUIKit

// What every button of the kit shares; each button adds only its own look (contentItem, background, scale).
// Hover tracking; Tab focus (a click never takes it) shown as the kit's focus ring, whose corners follow
// `focusRadius`, the button's own corner radius; Space, Return and Enter activate a focused button, once per
// press; the button role with its text as the accessible name, and the screen reader's press action; and, while
// hovered, a tooltip of `toolTipText` (none while it is empty).
T.Button {
    id: control

    property string toolTipText
    property real focusRadius: 0
    readonly property alias toolTip: tip

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    // Qt names controls for screen readers only once one runs; the kit does so itself, on every platform.
    Accessible.role: Accessible.Button
    Accessible.name: text
    // A screen reader's "press" acts as a click; Qt's templates leave it unhandled.
    Accessible.onPressAction: if (control.enabled) control.clicked()
    // Space is the template's own; Return and Enter act as it does.
    Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) control.clicked() }
    Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) control.clicked() }

    VantreFocusRing {
        shown: control.visualFocus
        controlRadius: control.focusRadius
    }

    VantreToolTip {
        id: tip
        text: control.toolTipText
        visible: control.hovered && control.toolTipText.length > 0
    }
}
