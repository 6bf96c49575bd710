pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import VantreUIKit
import Tarnwick

// The popover's root view: header, then the port list panel or the settings panel, a divider and the footer,
// inset by 14 points, 364 points wide, as tall as its content, on the kit's popover surface. It keeps no
// state: search text, tab and panel live in the model, so they survive closing and reopening.
//
// For the host: focusSearch() puts the keyboard in the search field, so typing filters at once when the popup
// opens; popoverDidClose() closes a row's context menu left open, so the popup does not reopen with it. Escape is
// not handled here (the open context menu takes it first); the host closes the popup on it.
// quitRequested() is emitted by the footer's Quit button; the view also asks the application to quit.
FocusScope {
    id: root

    required property TarnwickModel model

    signal quitRequested()

    readonly property bool dark: VantreEnvironment.dark
    readonly property color secondaryColor: VantreStyle.secondaryLabel(dark)
    // The popover's width; the content between the insets is 336 points.
    readonly property real popoverWidth: 364
    // The rows whose stop is under way, as a script array, which each row looks itself up in.
    readonly property var stoppingIds: root.model.stoppingIds

    function focusSearch() {
        if (!root.model.showSettings)
            searchField.forceActiveFocus(Qt.PopupFocusReason)
    }

    function popoverDidClose() {
        const rows = list.contentItem.children
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i].contextMenu)
                rows[i].contextMenu.close()
        }
    }

    implicitWidth: popoverWidth
    implicitHeight: content.implicitHeight + 2 * VantrePrimitive.s14

    VantrePopoverSurface {
        objectName: "surface"
        anchors.fill: parent
    }

    ColumnLayout {
        id: content
        // Centred when a host frames the view taller than its content.
        x: VantrePrimitive.s14
        y: Math.max(VantrePrimitive.s14, (root.height - implicitHeight) / 2)
        width: root.width - 2 * VantrePrimitive.s14
        spacing: VantrePrimitive.s12

        VantreHeader {
            objectName: "header"
            title: "Tarnwick"
            subtitle: root.model.devCount + " active dev port" + (root.model.devCount === 1 ? "" : "s")
            dotColor: root.model.devCount > 0 ? VantreStyle.green : root.secondaryColor
            iconName: "network"
            iconGradient: [Qt.rgba(0.08, 0.56, 1.0, 1), Qt.rgba(0.02, 0.36, 0.90, 1)]

            VantreIconButton {
                objectName: "refreshButton"
                symbol: "arrow.clockwise"
                label: "Refresh ports"
                tint: root.secondaryColor
                size: 12
                onClicked: root.model.refresh()
            }
        }

        // The two panels cross-fade while the layout eases from one height to the other. Only the panel
        // switch animates; every other change of either panel shows at once.
        Item {
            id: panels
            objectName: "panels"
            Layout.fillWidth: true
            implicitHeight: mainPanel.implicitHeight * (1 - settingsAmount) + settingsPanel.implicitHeight * settingsAmount

            // 0 on the main panel, 1 on the settings panel.
            property real settingsAmount: root.model.showSettings ? 1 : 0
            // The panel switch eases whether or not motion is reduced: it is the view's own animation.
            VantreEase on settingsAmount {
                motion: VantreMotion.transition(false)
            }

            ColumnLayout {
                id: mainPanel
                objectName: "mainPanel"
                width: parent.width
                spacing: VantrePrimitive.s10
                opacity: 1 - panels.settingsAmount
                visible: opacity > 0
                enabled: !root.model.showSettings

                RowLayout {
                    objectName: "controlsRow"
                    spacing: VantrePrimitive.s8
                    Layout.fillWidth: true

                    VantreShape {
                        id: searchPlate
                        objectName: "searchPlate"
                        radius: VantrePrimitive.r8
                        fillColor: VantreStyle.subtleFill(root.dark)
                        implicitHeight: searchRow.implicitHeight + 2 * 5
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter

                        RowLayout {
                            id: searchRow
                            anchors.fill: parent
                            anchors.leftMargin: VantrePrimitive.s8
                            anchors.rightMargin: VantrePrimitive.s8
                            anchors.topMargin: 5
                            anchors.bottomMargin: 5
                            spacing: 6

                            VantreSymbol {
                                name: "magnifyingglass"
                                pointSize: 11.5
                                color: root.secondaryColor
                                Layout.alignment: Qt.AlignVCenter
                            }

                            T.TextField {
                                id: searchField
                                objectName: "searchField"
                                focus: true
                                text: root.model.query
                                placeholderText: "Search port or process..."
                                placeholderTextColor: root.secondaryColor
                                color: VantreStyle.primaryLabel(root.dark)
                                selectionColor: VantreStyle.withOpacity(VantreStyle.brand(root.dark), 0.35)
                                selectedTextColor: color
                                font: VantreFont.font(12)
                                padding: 0
                                selectByMouse: true
                                verticalAlignment: TextInput.AlignVCenter
                                implicitWidth: 40
                                implicitHeight: Math.max(contentHeight, placeholder.implicitHeight)
                                background: null
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignVCenter
                                // Every edit goes to the model at once, so the list filters while typing.
                                onTextEdited: root.model.query = text

                                VantreText {
                                    id: placeholder
                                    anchors.fill: parent
                                    text: searchField.placeholderText
                                    size: 12
                                    color: searchField.placeholderTextColor
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                    visible: searchField.length === 0 && !searchField.preeditText
                                }
                            }
                        }
                    }

                    VantreSegmentedControl {
                        objectName: "filterTabs"
                        segments: ["Dev", "All"]
                        currentIndex: root.model.filterTab
                        implicitWidth: 96
                        Layout.preferredHeight: searchPlate.height
                        Layout.alignment: Qt.AlignVCenter
                        onActivated: (index) => root.model.filterTab = index
                    }
                }

                VantreText {
                    objectName: "toast"
                    visible: root.model.hasToast
                    text: root.model.toastMessage
                    size: 11
                    weight: Font.Medium
                    color: root.model.toastIsError ? VantreStyle.red : VantreStyle.green
                    wrapMode: Text.Wrap
                    leftPadding: 2
                    rightPadding: 2
                    Layout.fillWidth: true
                }

                ListView {
                    id: list
                    objectName: "portList"
                    // The rows' own count: a hidden view does not update its count until it is shown again.
                    visible: root.model.portList.count > 0
                    model: root.model.portList
                    spacing: 6
                    // The list draws no highlight; its invisible default one would still slide after every
                    // change of rows and redraw the window for frames that paint nothing.
                    highlightFollowsCurrentItem: false
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    // The list area never grows beyond 288 points; longer lists scroll inside it.
                    implicitHeight: Math.min(contentHeight, 288)
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight

                    T.ScrollBar.vertical: VantreScrollBar {
                        objectName: "scrollBar"
                    }

                    // When the row whose control had the keys goes (stopped, filtered away), the keys fall to the
                    // list itself, where typing does nothing; they go on to the search field instead.
                    Connections {
                        target: list.Window.window
                        function onActiveFocusItemChanged() {
                            if (list.Window.activeFocusItem === list)
                                searchField.forceActiveFocus(Qt.OtherFocusReason)
                        }
                    }

                    delegate: PortRowView {
                        required property int index
                        width: ListView.view.width
                        stopping: root.stoppingIds.indexOf(entry.entryId) >= 0
                        // Tab into a row the list has scrolled out of sight brings it into view.
                        onKeyboardInsideChanged: {
                            if (keyboardInside)
                                ListView.view.positionViewAtIndex(index, ListView.Contain)
                        }
                        onToggleProtect: root.model.toggleProtect(entry)
                        onOpen: root.model.openInBrowser(entry.port)
                        onCopy: root.model.copyURL(entry.port)
                        onStop: (force) => root.model.stop(entry, force)
                        onCopyCommand: root.model.copyCommand(entry)
                        onCopyPid: root.model.copyPid(entry)
                        onOpenFolder: root.model.openFolder(entry)
                    }
                }

                VantreCard {
                    objectName: "emptyCard"
                    visible: !list.visible
                    padding: 20
                    radius: VantrePrimitive.r10
                    // From the column alone: the card spans the panel anyway, and its default would read the
                    // column's width while the column is hidden.
                    implicitWidth: emptyColumn.implicitWidth + 2 * padding
                    Layout.fillWidth: true

                    ColumnLayout {
                        id: emptyColumn
                        anchors.fill: parent
                        spacing: 6

                        VantreSymbol {
                            name: "checkmark.circle"
                            pointSize: 20
                            color: root.secondaryColor
                            Layout.alignment: Qt.AlignHCenter
                        }
                        VantreText {
                            objectName: "emptyMessage"
                            // The stored text decides, untrimmed: a query of spaces is a search too.
                            text: root.model.query === "" ? "No listening ports" : "No matching ports"
                            size: 12.5
                            weight: Font.Medium
                            secondary: true
                            Layout.alignment: Qt.AlignHCenter
                        }
                    }
                }
            }

            TarnwickSettingsPanel {
                id: settingsPanel
                objectName: "settingsPanel"
                model: root.model
                width: parent.width
                opacity: panels.settingsAmount
                visible: opacity > 0
                enabled: root.model.showSettings
            }
        }

        VantreDivider {
            objectName: "divider"
        }

        VantreFooter {
            objectName: "footer"
            statusText: ""
            showSettings: root.model.showSettings
            onToggleSettings: root.model.showSettings = !root.model.showSettings
            onQuit: {
                root.quitRequested()
                Qt.quit()
            }
        }
    }
}
