pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import VantreUIKit

// A small segmented control: equal segments on a faint well, the selected one on a raised plate that slides
// to it. `currentIndex` shows the owner's value and is never changed here; choosing a segment (click, or the
// arrow keys when focused) emits activated(index), and the owner assigns. No label of its own. Keyboard focus
// shows as the kit's focus ring around the well.
T.Control {
    id: control

    property var segments: []
    property int currentIndex: 0
    signal activated(int index)

    readonly property bool dark: VantreEnvironment.dark
    readonly property bool increasedContrast: VantreEnvironment.increasedContrast
    readonly property bool reduceMotion: VantreEnvironment.reduceMotion
    readonly property int count: segments.length
    readonly property real segmentWidth: count > 0 ? (width - 2 * inset) / count : 0
    readonly property real inset: 2

    implicitWidth: 96
    implicitHeight: VantrePrimitive.minIconHit
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    // Read as a page tab list (the row of segments below); Qt would give the control itself a role of its own.
    Accessible.ignored: true

    // One segment: a plain label, demibold in the primary colour while selected, medium and secondary otherwise.
    // Only the control itself takes the keyboard.
    component Segment: T.AbstractButton {
        id: segment

        property bool selected: false
        // The control has the keyboard; the selected segment is then the focused tab.
        property bool keyboardFocus: false

        focusPolicy: Qt.NoFocus
        checkable: false
        // Qt gives every button the push-button role once a screen reader connects, whatever is set here; the
        // page tab is read from the item below instead.
        Accessible.ignored: true
        contentItem: VantreText {
            Accessible.ignored: true // the tab carries the name
            text: segment.text
            size: 11.5
            weight: segment.selected ? Font.DemiBold : Font.Medium
            secondary: !segment.selected
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: null

        Item {
            objectName: "tab"
            anchors.fill: parent
            Accessible.role: Accessible.PageTab
            Accessible.name: segment.text
            Accessible.selectable: true
            Accessible.selected: segment.selected
            Accessible.focusable: true
            Accessible.focused: segment.keyboardFocus && segment.selected
            Accessible.onPressAction: segment.clicked()
        }
    }

    Keys.onLeftPressed: if (currentIndex > 0) activated(currentIndex - 1)
    Keys.onRightPressed: if (currentIndex < count - 1) activated(currentIndex + 1)

    background: VantreShape {
        objectName: "well"
        radius: VantrePrimitive.r8
        fillColor: VantreStyle.subtleFill(control.dark)
    }

    VantreFocusRing {
        shown: control.visualFocus
        controlRadius: VantrePrimitive.r8
    }

    contentItem: Item {
        VantreShape {
            objectName: "thumb"
            visible: control.currentIndex >= 0 && control.currentIndex < control.count
            y: control.inset
            x: control.inset + control.currentIndex * control.segmentWidth
            width: control.segmentWidth
            height: parent.height - 2 * control.inset
            radius: VantrePrimitive.r6
            fillColor: control.dark ? VantreStyle.subtleFill(true) : VantreStyle.cardFill(false, true)
            strokeColor: VantreStyle.hairline(control.dark, control.increasedContrast)
            strokeWidth: VantrePrimitive.lineWidth(control.increasedContrast)
            VantreEase on x {
                motion: VantreMotion.quick(control.reduceMotion)
            }

            // The selected segment stands a little above the well on the light popover; behind the plate.
            VantreShadow {
                z: -1
                anchors.fill: parent
                anchors.margins: -extent
                visible: !control.dark
                radius: parent.radius
                color: VantreStyle.segmentShadow
                blur: 2
                offsetY: 0.5
            }
        }

        Row {
            objectName: "tabList"
            x: control.inset
            height: parent.height
            Accessible.role: Accessible.PageTabList

            Repeater {
                model: control.segments

                Segment {
                    required property int index
                    required property string modelData
                    objectName: "segment" + index
                    width: control.segmentWidth
                    height: parent.height
                    text: modelData
                    selected: control.currentIndex === index
                    keyboardFocus: control.activeFocus
                    onClicked: control.activated(index)
                }
            }
        }
    }
}
