import QtQuick
import QtQuick.Layouts
import VantreUIKit

// The popover's top row, children centred vertically, 10 pt apart: a 28 pt icon tile (a continuous r8 square
// filled top to bottom with `iconGradient`, the white 13.5 pt semibold symbol `iconName`, a shadow in the last
// gradient colour × 0.24, blur 4, 2 pt down; skipped by screen readers), a text column (`title` 14 pt
// semibold with a 6.5 pt status dot in `dotColor`, 6 pt apart; below it, 1 pt apart, `subtitle` 11 pt in the
// secondary label colour, only when it is a non-empty string), a flexible space of at least 8 pt, and the
// `trailing` items (the default property: declare the trailing control inside the header).
// No padding, background or state of its own.
Item {
    id: root

    property string title
    property var subtitle: undefined
    property color dotColor: "transparent"
    property string iconName
    property var iconGradient: []
    default property alias trailing: trailingSlot.data

    readonly property string subtitleText: subtitle === undefined || subtitle === null ? "" : String(subtitle)
    readonly property color shadowColor: iconGradient && iconGradient.length > 0
                                         ? VantreStyle.withOpacity(iconGradient[iconGradient.length - 1], 0.24)
                                         : "transparent"

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Layout.fillWidth: true

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 10

        Item {
            id: tile
            objectName: "iconTile"
            implicitWidth: 28
            implicitHeight: 28
            Layout.alignment: Qt.AlignVCenter
            Accessible.ignored: true

            VantreShadow {
                objectName: "tileShadow"
                anchors.fill: parent
                anchors.margins: -extent
                radius: VantrePrimitive.r8
                color: root.shadowColor
                blur: 4
                offsetY: 2
            }
            VantreShape {
                objectName: "tilePlate"
                anchors.fill: parent
                radius: VantrePrimitive.r8
                gradient: root.iconGradient
            }
            VantreSymbol {
                anchors.centerIn: parent
                name: root.iconName
                pointSize: 13.5
                weight: Font.DemiBold
                color: VantreStyle.onAccent
            }
        }

        ColumnLayout {
            spacing: 1
            Layout.alignment: Qt.AlignVCenter

            RowLayout {
                spacing: 6
                VantreText {
                    objectName: "title"
                    text: root.title
                    size: 14
                    weight: Font.DemiBold
                    Layout.alignment: Qt.AlignVCenter
                }
                VantreStatusDot {
                    color: root.dotColor
                    size: 6.5
                    Layout.alignment: Qt.AlignVCenter
                }
            }

            VantreText {
                objectName: "subtitle"
                visible: root.subtitleText.length > 0
                text: root.subtitleText
                size: 11
                secondary: true
                tabularDigits: true
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }

        RowLayout {
            id: trailingSlot
            spacing: 0
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
