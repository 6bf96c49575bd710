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
    Accessible.role: Accessible.PageTabList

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
        dark: control.dark
    }

    contentItem: Item {
        // The selected segment stands a little above the well on the light popover.
        VantreShadow {
            x: thumb.x - extent
            y: thumb.y - extent
            width: thumb.width + 2 * extent
            height: thumb.height + 2 * extent
            visible: thumb.visible && !control.dark
            radius: thumb.radius
            color: Qt.rgba(0, 0, 0, 0.14)
            blur: 2
            offsetY: 0.5
        }
        VantreShape {
            id: thumb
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
            Behavior on x {
                enabled: VantreMotion.quick(control.reduceMotion).enabled
                NumberAnimation {
                    duration: VantreMotion.quickDuration(control.reduceMotion)
                    easing.type: Easing.Bezier
                    easing.bezierCurve: VantreMotion.easeOutCurve
                }
            }
        }

        Row {
            x: control.inset
            height: parent.height

            Repeater {
                model: control.segments

                T.AbstractButton {
                    id: segment
                    required property int index
                    required property string modelData
                    objectName: "segment" + index
                    width: control.segmentWidth
                    height: parent.height
                    focusPolicy: Qt.NoFocus
                    text: modelData
                    checkable: false
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData
                    Accessible.selected: control.currentIndex === index
                    contentItem: VantreText {
                        text: segment.text
                        size: 11.5
                        weight: control.currentIndex === segment.index ? Font.DemiBold : Font.Medium
                        secondary: control.currentIndex !== segment.index
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: null
                    onClicked: control.activated(index)
                }
            }
        }
    }
}
