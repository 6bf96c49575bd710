import QtQuick
import QtQuick.Layouts
import VantreUIKit

// A hairline across the width its parent offers: 0.5 pt tall, 1 pt under increased contrast. Qt Quick
// Layouts round the heights they hand out to whole points, so the line keeps its own thickness at the top
// of whatever height it is given.
Item {
    id: root

    readonly property bool dark: VantreEnvironment.dark
    readonly property bool increasedContrast: VantreEnvironment.increasedContrast
    readonly property real thickness: VantrePrimitive.lineWidth(increasedContrast)

    implicitHeight: thickness
    Layout.fillWidth: true

    VantreShape {
        objectName: "line"
        width: parent.width
        height: root.thickness
        fillColor: VantreStyle.hairline(root.dark, root.increasedContrast)
    }
}
