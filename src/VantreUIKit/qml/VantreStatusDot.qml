import QtQuick
import VantreUIKit

// A filled circle of `size` points, no outline or glow. Decoration only: screen readers skip it.
Item {
    id: root

    property color color: "transparent"
    property real size: 6.5

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    VantreShape {
        anchors.centerIn: parent
        width: root.size
        height: root.size
        radius: root.size / 2
        fillColor: root.color
    }
}
