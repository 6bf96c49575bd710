import QtQuick
import QtQuick.Layouts
import VantreUIKit

// A hairline across the width its parent offers: 0.5 pt tall, 1 pt under increased contrast.
Item {
    id: root

    readonly property bool dark: VantreEnvironment.dark
    readonly property bool increasedContrast: VantreEnvironment.increasedContrast

    implicitHeight: VantrePrimitive.lineWidth(increasedContrast)
    Layout.fillWidth: true

    VantreShape {
        anchors.fill: parent
        fillColor: VantreStyle.hairline(root.dark, root.increasedContrast)
    }
}
