import QtQuick
import QtQuick.Templates as T
import VantreUIKit

// A symbol-only button in a 24 by 24 point frame, whatever the symbol size. At rest the symbol is `tint` on
// a transparent plate; while the pointer is over it, the primary label colour on a subtleFill plate (radius
// r6, no animation). `label` is both the tooltip and the accessible name. Activating it (click, or Space,
// Return or Enter when focused by Tab) emits clicked(); focus and keys as every kit button (VantreButtonBase).
// No pressed look of its own.
VantreButtonBase {
    id: root

    property string symbol
    property string label
    property color tint: VantreStyle.secondaryLabel(dark)
    property real size: 12

    readonly property bool dark: VantreEnvironment.dark

    implicitWidth: VantrePrimitive.minIconHit
    implicitHeight: VantrePrimitive.minIconHit
    padding: 0
    text: label
    toolTipText: label
    focusRadius: VantrePrimitive.r6
    display: T.AbstractButton.IconOnly

    background: VantreShape {
        objectName: "hoverPlate"
        radius: VantrePrimitive.r6
        fillColor: root.hovered ? VantreStyle.subtleFill(root.dark) : "transparent"
    }

    contentItem: Item {
        // The symbol centres its glyph in whatever box it gets; filling the frame keeps it on the exact centre.
        VantreSymbol {
            objectName: "symbol"
            anchors.fill: parent
            name: root.symbol
            pointSize: root.size
            weight: Font.Medium
            color: root.hovered ? VantreStyle.primaryLabel(root.dark) : root.tint
        }
    }
}
