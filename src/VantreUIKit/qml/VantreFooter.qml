import QtQuick
import QtQuick.Layouts
import VantreUIKit

// The popover's bottom row, children centred vertically, 4 pt apart: `statusText` (11 pt, secondary label
// colour, one line, cut with an ellipsis), flexible space, the settings icon button ("gearshape" /
// "Preferences", or "chevron.left.circle.fill" / "Back" while `showSettings`) and a plain "Quit" text button
// (11.5 pt medium, secondary label colour, 4 pt side padding). Emits toggleSettings() and quit(); it never
// changes showSettings itself. Both buttons take Tab focus and show the kit's focus ring.
Item {
    id: root

    property string statusText
    property bool showSettings: false
    signal toggleSettings()
    signal quit()

    readonly property alias settingsButton: settingsButton
    readonly property alias quitButton: quitButton

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Layout.fillWidth: true

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 4

        VantreText {
            objectName: "status"
            text: root.statusText
            size: 11
            secondary: true
            tabularDigits: true
            maximumLineCount: 1
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }

        VantreIconButton {
            id: settingsButton
            objectName: "settingsButton"
            symbol: root.showSettings ? "chevron.left.circle.fill" : "gearshape"
            label: root.showSettings ? qsTr("Back") : qsTr("Preferences")
            size: 12.5
            Layout.alignment: Qt.AlignVCenter
            onClicked: root.toggleSettings()
        }

        VantreButtonBase {
            id: quitButton
            objectName: "quitButton"
            text: qsTr("Quit")
            focusRadius: VantrePrimitive.r6
            leftPadding: 4
            rightPadding: 4
            topPadding: 0
            bottomPadding: 0
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: Math.max(implicitContentHeight + topPadding + bottomPadding, VantrePrimitive.minIconHit)
            Layout.alignment: Qt.AlignVCenter
            contentItem: VantreText {
                text: quitButton.text
                size: 11.5
                weight: Font.Medium
                secondary: true
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
            }
            background: null
            onClicked: root.quit()
        }
    }
}
