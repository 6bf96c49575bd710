import QtQuick
import QtQuick.Templates as T
import VantreUIKit

// One text item of a VantreContextMenu: the label in the primary label colour, white on a brand plate while
// highlighted (pointer over it or chosen with the arrow keys), the disabled ink when disabled.
T.MenuItem {
    id: item

    readonly property bool dark: VantreEnvironment.dark

    implicitWidth: leftPadding + implicitContentWidth + rightPadding
    implicitHeight: Math.max(VantrePrimitive.minIconHit, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: VantrePrimitive.s10
    rightPadding: VantrePrimitive.s10
    topPadding: 3
    bottomPadding: 3
    hoverEnabled: true

    contentItem: VantreText {
        text: item.text
        size: 12.5
        color: !item.enabled ? VantreStyle.disabledInk(item.dark)
                             : item.highlighted ? VantreStyle.onAccent : VantreStyle.primaryLabel(item.dark)
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: VantreShape {
        radius: 5
        fillColor: item.highlighted && item.enabled ? VantreStyle.brand(item.dark) : "transparent"
    }
}
