import QtQuick
import QtQuick.Layouts
import VantreUIKit

// One settings line: symbol (12.5 pt medium, secondary label colour, in an 18 pt wide frame), title (12.5 pt),
// flexible space, and a small switch with no visible label; children centred vertically, 9 pt apart.
//
// `checked` shows the owner's value; the row never changes it itself. Flipping the switch emits
// toggled(value) with the value the user asked for, and the switch returns to show `checked` at once, so an
// owner that refuses the change simply does nothing:
//
//     VantreToggleRow { symbol: "power"; title: "Open at login"; checked: model.launchAtLogin
//                       onToggled: value => model.setLaunchAtLogin(value) }
Item {
    id: root

    property string symbol
    property string title
    property bool checked: false
    readonly property alias toggle: toggle
    signal toggled(bool value)

    readonly property bool dark: VantreEnvironment.dark

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Layout.fillWidth: true

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 9

        Item {
            implicitWidth: 18
            implicitHeight: glyph.implicitHeight
            Layout.alignment: Qt.AlignVCenter
            VantreSymbol {
                id: glyph
                anchors.centerIn: parent
                name: root.symbol
                pointSize: 12.5
                weight: Font.Medium
                color: VantreStyle.secondaryLabel(root.dark)
            }
        }

        VantreText {
            objectName: "title"
            text: root.title
            size: 12.5
            Layout.alignment: Qt.AlignVCenter
        }

        Item {
            Layout.fillWidth: true
        }

        VantreSwitch {
            id: toggle
            objectName: "switch"
            checked: root.checked
            Layout.alignment: Qt.AlignVCenter
            Accessible.name: root.title
            onToggled: {
                const wanted = checked
                checked = Qt.binding(() => root.checked)
                root.toggled(wanted)
            }
        }
    }
}
