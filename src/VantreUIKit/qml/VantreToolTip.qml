import QtQuick
import QtQuick.Templates as T
import VantreUIKit

// The kit's tooltip: a small plate below its parent item, in the scheme and contrast of the item it belongs to
// (VantreEnvironment carries them into the overlay, where a popup's items live).
// Shown after `delay` while `visible` is bound true; kept inside the window.
T.ToolTip {
    id: root

    readonly property bool dark: VantreEnvironment.dark
    readonly property bool increasedContrast: VantreEnvironment.increasedContrast

    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height + 4 : 0
    margins: 6
    padding: 0
    leftPadding: 7
    rightPadding: 7
    topPadding: 3.5
    bottomPadding: 4
    delay: 600
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    implicitWidth: Math.min(implicitContentWidth + leftPadding + rightPadding, 280)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    contentItem: VantreText {
        text: root.text
        size: 11.5
        wrapMode: Text.Wrap
        Accessible.ignored: true // the tooltip's own accessible object carries the text
    }

    background: Item {
        VantreShadow {
            anchors.fill: parent
            anchors.margins: -extent
            radius: 5
            color: VantreStyle.toolTipShadow(root.dark)
            blur: 5
            offsetY: 1.5
        }
        VantreShape {
            anchors.fill: parent
            radius: 5
            fillColor: VantreStyle.toolTipFill(root.dark)
            strokeColor: VantreStyle.hairline(root.dark, root.increasedContrast)
            strokeWidth: VantrePrimitive.lineWidth(root.increasedContrast)
        }
    }
}
