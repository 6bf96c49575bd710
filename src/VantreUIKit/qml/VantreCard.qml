import QtQuick
import VantreUIKit

// A rounded plate that groups content: the single child is inset by `padding` on all four sides and the plate
// takes the size of the padded content. Outline drawn inside the edge (0.5 pt, 1 pt under increased contrast),
// so it never grows the card.
//
// `highlight`: a colour that tints plate (opacity × 0.13 dark, × 0.10 light) and outline (× 0.55 increased
// contrast, × 0.34 standard); undefined, null or a fully transparent colour means a neutral card.
//
// The card's implicit size is the child's implicit size (or, where it has none, its size) plus the padding.
// Give the child its own implicit size, or fill the card with anchors.fill: parent and let the card be sized
// from outside.
Item {
    id: root

    property real padding: 0
    property real radius: VantrePrimitive.r10
    property var highlight: undefined
    default property alias content: holder.data
    readonly property Item contentItem: holder.children.length > 0 ? holder.children[0] : null

    readonly property bool dark: VantreEnvironment.dark
    readonly property bool increasedContrast: VantreEnvironment.increasedContrast
    readonly property color highlightColor: highlight === undefined || highlight === null ? "transparent" : highlight
    readonly property bool highlighted: highlightColor.a > 0

    readonly property color plateColor: highlighted ? VantreStyle.cardHighlightFill(highlightColor, dark)
                                                    : VantreStyle.cardFill(dark, increasedContrast)
    readonly property color outlineColor: highlighted ? VantreStyle.cardHighlightStroke(highlightColor, increasedContrast)
                                                      : VantreStyle.hairline(dark, increasedContrast)
    readonly property real outlineWidth: VantrePrimitive.lineWidth(increasedContrast)

    implicitWidth: (contentItem ? (contentItem.implicitWidth > 0 ? contentItem.implicitWidth : contentItem.width) : 0)
                   + 2 * padding
    implicitHeight: (contentItem ? (contentItem.implicitHeight > 0 ? contentItem.implicitHeight : contentItem.height) : 0)
                    + 2 * padding

    VantreShape {
        id: plate
        objectName: "plate"
        anchors.fill: parent
        radius: root.radius
        fillColor: root.plateColor
        strokeColor: root.outlineColor
        strokeWidth: root.outlineWidth
    }

    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: root.padding
    }
}
