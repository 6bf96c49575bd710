import QtQuick
import QtQuick.Templates as T
import VantreUIKit

// A hairline between groups of a VantreContextMenu.
T.MenuSeparator {
    id: separator

    readonly property bool dark: VantreEnvironment.dark
    readonly property bool increasedContrast: VantreEnvironment.increasedContrast

    topPadding: 4
    bottomPadding: 4
    leftPadding: VantrePrimitive.s10
    rightPadding: VantrePrimitive.s10
    implicitWidth: leftPadding + rightPadding + implicitContentWidth
    implicitHeight: topPadding + bottomPadding + implicitContentHeight

    contentItem: VantreShape {
        implicitHeight: VantrePrimitive.lineWidth(separator.increasedContrast)
        fillColor: VantreStyle.hairline(separator.dark, separator.increasedContrast)
    }
}
