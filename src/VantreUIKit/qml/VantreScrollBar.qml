import QtQuick
import QtQuick.Templates as T
import VantreUIKit

// A thin overlay scroll bar for the port list: shown whenever the list is longer than its area, a little
// stronger while the user scrolls or holds it; the trailing edge of the rows stays readable underneath.
T.ScrollBar {
    id: bar

    readonly property bool dark: VantreEnvironment.dark

    orientation: Qt.Vertical
    policy: T.ScrollBar.AsNeeded
    minimumSize: 0.1
    padding: 2
    implicitWidth: 7
    implicitHeight: 7
    visible: size < 1

    contentItem: VantreShape {
        implicitWidth: 3
        radius: width / 2
        fillColor: VantreStyle.withOpacity(VantreStyle.secondaryLabel(bar.dark), bar.active ? 0.9 : 0.5)
    }
}
