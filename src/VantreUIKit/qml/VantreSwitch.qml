import QtQuick
import QtQuick.Templates as T
import VantreUIKit

// A small switch without a visible label: a 26 by 15 point track (brand colour when on, a neutral well when
// off) with a white knob that slides over VantreMotion.quick (at once under reduced motion). Set
// Accessible.name to say what it switches. Space, Return and Enter flip a focused switch (toggled() as for a
// click); keyboard focus shows as the kit's focus ring around the track.
T.Switch {
    id: root

    readonly property bool dark: VantreEnvironment.dark
    readonly property bool increasedContrast: VantreEnvironment.increasedContrast
    readonly property bool reduceMotion: VantreEnvironment.reduceMotion

    padding: 0
    spacing: 0
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    implicitWidth: implicitIndicatorWidth
    implicitHeight: implicitIndicatorHeight
    opacity: enabled ? 1 : 0.5

    Keys.onReturnPressed: (event) => flip(event)
    Keys.onEnterPressed: (event) => flip(event)
    function flip(event) {
        if (event.isAutoRepeat)
            return
        toggle()
        toggled()
    }

    contentItem: Item {}

    indicator: Item {
        implicitWidth: 26
        implicitHeight: 15
        x: root.leftPadding
        y: (root.height - height) / 2

        VantreShape {
            objectName: "track"
            anchors.fill: parent
            radius: height / 2
            fillColor: root.checked ? VantreStyle.brand(root.dark) : VantreStyle.switchWell(root.dark, root.down)
            strokeColor: root.checked ? "transparent" : VantreStyle.hairline(root.dark, root.increasedContrast)
            strokeWidth: VantrePrimitive.lineWidth(root.increasedContrast)
        }

        VantreFocusRing {
            shown: root.visualFocus
            controlRadius: parent.height / 2
        }

        Item {
            objectName: "knob"
            readonly property real inset: 1.5
            width: parent.height - 2 * inset
            height: width
            y: inset
            x: root.checked ? parent.width - width - inset : inset
            VantreEase on x {
                motion: VantreMotion.quick(root.reduceMotion)
            }

            VantreShadow {
                anchors.fill: parent
                anchors.margins: -extent
                radius: parent.width / 2
                color: VantreStyle.switchKnobShadow
                blur: 1.5
                offsetY: 0.5
            }
            VantreShape {
                anchors.fill: parent
                radius: width / 2
                fillColor: VantreStyle.switchKnob(root.down)
            }
        }
    }
}
