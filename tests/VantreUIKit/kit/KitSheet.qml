import QtQuick
import QtQuick.Layouts
import VantreUIKit

// Every kit component on one popover-sized sheet, in the scheme of the window it is shown in.
Item {
    id: sheet
    width: 364
    height: column.implicitHeight + 28

    VantrePopoverSurface { anchors.fill: parent }

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: 336
        spacing: 10

        VantreHeader {
            title: "Tarnwick"
            subtitle: "2 active dev ports"
            dotColor: VantreStyle.green
            iconName: "network"
            iconGradient: [Qt.rgba(0.33, 0.64, 1.0, 1), Qt.rgba(0.10, 0.40, 0.92, 1)]
            VantreIconButton { symbol: "arrow.clockwise"; label: "Refresh ports"; size: 12 }
        }

        VantreDivider {}

        VantreCard {
            padding: 9
            radius: 10
            Layout.fillWidth: true
            RowLayout {
                anchors.fill: parent
                spacing: 8
                VantreStatusDot { color: VantreStyle.green; size: 7 }
                ColumnLayout {
                    spacing: 2
                    RowLayout {
                        spacing: 6
                        VantreText { text: ":3000"; size: 13; weight: Font.DemiBold; monospaced: true }
                        VantreText { text: "node"; size: 12.5; weight: Font.Medium }
                    }
                    VantreText { text: "PID 48213 · 142 MB"; size: 10.5; secondary: true; tabularDigits: true }
                }
                Item { Layout.fillWidth: true }
                VantreIconButton { objectName: "hoverMe"; symbol: "arrow.up.right.square"; label: "Open"; size: 12 }
                VantreIconButton { symbol: "lock.open"; label: "Protect"; size: 11.5 }
                VantreAccentButton { text: "Stop"; compact: true; tint: VantreStyle.red }
            }
        }

        VantreCard {
            padding: 9
            radius: 10
            highlight: VantreStyle.orange
            Layout.fillWidth: true
            RowLayout {
                anchors.fill: parent
                spacing: 8
                VantreStatusDot { color: VantreStyle.orange; size: 7 }
                ColumnLayout {
                    spacing: 2
                    RowLayout {
                        spacing: 6
                        VantreText { text: ":5432"; size: 13; weight: Font.DemiBold; monospaced: true }
                        VantreText { text: "postgres"; size: 12.5; weight: Font.Medium }
                    }
                    VantreText { text: "PID 812 · 36 MB"; size: 10.5; secondary: true; tabularDigits: true }
                }
                Item { Layout.fillWidth: true }
                VantreIconButton { symbol: "arrow.up.right.square"; label: "Open"; size: 12 }
                VantreIconButton { symbol: "lock.fill"; label: "Unprotect"; size: 11.5; tint: VantreStyle.orange }
                VantreAccentButton { text: "Stop"; compact: true; tint: VantreStyle.red; enabled: false }
            }
        }

        VantreCard {
            padding: 11
            radius: 10
            Layout.fillWidth: true
            VantreToggleRow { anchors.fill: parent; symbol: "power"; title: "Open at login"; checked: true }
        }
        VantreCard {
            padding: 11
            radius: 10
            Layout.fillWidth: true
            VantreToggleRow { anchors.fill: parent; symbol: "power"; title: "Switched off"; checked: false }
        }

        RowLayout {
            spacing: 8
            VantreAccentButton { text: "Accent" }
            VantreAccentButton { objectName: "pressMe"; text: "Pressed" }
            VantreAccentButton { text: "Compact"; compact: true }
            VantreAccentButton { text: "Off"; enabled: false }
        }
        RowLayout {
            spacing: 8
            VantreTonalButton { text: "Tonal" }
            VantreTonalButton { objectName: "pressMeToo"; text: "Pressed" }
            VantreTonalButton { text: "Compact"; compact: true }
            VantreTonalButton { text: "Red"; foreground: VantreStyle.red }
            VantreTonalButton { text: "Off"; enabled: false }
        }

        VantreCard {
            padding: 20
            radius: 10
            Layout.fillWidth: true
            ColumnLayout {
                anchors.fill: parent
                spacing: 6
                VantreSymbol {
                    Layout.alignment: Qt.AlignHCenter
                    name: "checkmark.circle"
                    pointSize: 20
                    color: VantreStyle.secondaryLabel(VantreEnvironment.dark)
                }
                VantreText {
                    Layout.alignment: Qt.AlignHCenter
                    text: "No listening ports"
                    size: 12.5
                    weight: Font.Medium
                    secondary: true
                }
            }
        }

        VantreDivider {}

        VantreFooter { statusText: "3 listening · 2 dev · updated 12:04:31" }
        VantreFooter { statusText: "A long status line that has to be cut to a single line somewhere"; showSettings: true }
    }
}
