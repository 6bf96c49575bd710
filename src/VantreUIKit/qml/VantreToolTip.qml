import QtQuick
import QtQuick.Templates as T
import VantreUIKit

// The kit's tooltip: a small plate below its parent item, in the scheme of the item it belongs to (a popup's
// own items live in the window's overlay, so the scheme is read here, where the tooltip is declared).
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
        dark: root.dark
        wrapMode: Text.Wrap
        Accessible.ignored: true // the tooltip's own accessible object carries the text
    }

    background: Item {
        VantreShadow {
            anchors.fill: parent
            anchors.margins: -extent
            radius: 5
            color: Qt.rgba(0, 0, 0, root.dark ? 0.35 : 0.16)
            blur: 5
            offsetY: 1.5
        }
        VantreShape {
            anchors.fill: parent
            radius: 5
            fillColor: root.dark ? Qt.rgba(0.20, 0.205, 0.22, 0.98) : Qt.rgba(0.985, 0.985, 0.99, 0.98)
            strokeColor: VantreStyle.hairline(root.dark, root.increasedContrast)
            strokeWidth: VantrePrimitive.lineWidth(root.increasedContrast)
        }
    }
}
