pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import VantreUIKit
import Tarnwick

// The popover's root view: header, then the port list panel or the settings panel, a divider and the footer,
// inset by 14 points, 364 points wide, on the kit's popover surface. It keeps no state: search text, tab and
// panel live in the model, so they survive closing and reopening.
//
// It has one steady size, which the host keeps: the header stays at the top and the footer at the bottom
// whatever the panel shows, and the list area takes what lies between them in whole rows (at least five), so the
// last row shown is never cut and the scroll bar shows only when rows are really hidden. A toast lies over the
// bottom of the panel, above the footer, and no row moves for it. Nothing inside changes the view's size.
//
// For the host: focusSearch() puts the keyboard in the search field with the whole query selected, so typing
// replaces it when the popup opens; popoverDidClose() closes a row's context menu left open, so the popup does not
// reopen with it. Escape in a search field that holds text clears it; otherwise Escape is not handled here (the
// open context menu takes it first) and the host closes the popup on it.
// quitRequested() is emitted by the footer's Quit button; the view also asks the application to quit.
FocusScope {
    id: root

    required property TarnwickModel model

    signal quitRequested()

    readonly property bool dark: VantreEnvironment.dark
    readonly property color secondaryColor: VantreStyle.secondaryLabel(dark)
    // The popover's steady size; the content between the insets is 336 points wide.
    readonly property real popoverWidth: 364
    readonly property real popoverHeight: 432
    // The rows whose stop is under way, as a script array, which each row looks itself up in.
    readonly property var stoppingIds: root.model.stoppingIds

    function focusSearch() {
        if (root.model.showSettings)
            return
        searchField.forceActiveFocus(Qt.PopupFocusReason)
        searchField.selectAll()
    }

    // Keyboard focus on the row at `index` of the list, scrolled into view; before the first row, the search field.
    function focusRow(index) {
        if (index < 0) {
            searchField.forceActiveFocus(Qt.BacktabFocusReason)
            return
        }
        if (index >= list.count)
            return
        list.positionViewAtIndex(index, ListView.Contain)
        const row = list.itemAtIndex(index)
        if (row)
            row.forceActiveFocus(Qt.TabFocusReason)
    }

    // Tab out of the row at `index`: into the neighbouring row in list order (its first stop going forward, its
    // last going back), or past the list altogether.
    function tabFromRow(index, forward) {
        const next = index + (forward ? 1 : -1)
        const reason = forward ? Qt.TabFocusReason : Qt.BacktabFocusReason
        if (next >= 0 && next < list.count) {
            list.positionViewAtIndex(next, ListView.Contain)
            const row = list.itemAtIndex(next)
            if (row) {
                (forward ? row : row.lastControl).forceActiveFocus(reason)
                return
            }
        }
        const outside = forward ? footer.nextItemInFocusChain(true) : list.nextItemInFocusChain(false)
        if (outside)
            outside.forceActiveFocus(reason)
    }

    // What the empty list says: no rows on a machine with none, none here while All has some, or none matching.
    readonly property string emptyMessage: {
        const searching = root.model.query !== ""
        if (root.model.filterTab === 0)
            return searching ? "No development servers match" : "No development servers"
        return searching ? "No matching ports" : "No listening ports"
    }

    function clearQuery() {
        searchField.clear()
        root.model.query = ""
    }

    function popoverDidClose() {
        const rows = list.contentItem.children
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i].contextMenu)
                rows[i].contextMenu.close()
        }
    }

    implicitWidth: popoverWidth
    implicitHeight: popoverHeight

    // A printable key that nothing else took goes to the search, wherever the keyboard was: typing filters.
    Keys.onPressed: (event) => {
        const printable = event.text.length > 0 && event.text.charCodeAt(0) >= 32 && event.text.charCodeAt(0) !== 127
        const commands = Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier
        if (!printable || (event.modifiers & commands) || root.model.showSettings || searchField.activeFocus)
            return
        searchField.forceActiveFocus(Qt.ShortcutFocusReason)
        searchField.insert(searchField.cursorPosition, event.text)
        root.model.query = searchField.text
        event.accepted = true
    }

    VantrePopoverSurface {
        objectName: "surface"
        anchors.fill: parent
    }

    ColumnLayout {
        id: content
        x: VantrePrimitive.s14
        y: VantrePrimitive.s14
        width: root.width - 2 * VantrePrimitive.s14
        height: root.height - 2 * VantrePrimitive.s14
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

        // The two panels cross-fade, top-aligned in the space between header and divider. Only the panel switch
        // animates; every other change of either panel shows at once.
        Item {
            id: panels
            objectName: "panels"
            Layout.fillWidth: true
            Layout.fillHeight: true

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
                // Room for the list once the controls have theirs; the toast takes none, it lies over the list.
                readonly property real listRoom: panels.height - controlsRow.implicitHeight - spacing
                opacity: 1 - panels.settingsAmount
                visible: opacity > 0
                enabled: !root.model.showSettings

                RowLayout {
                    id: controlsRow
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
                                Accessible.name: "Search port or process"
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
                                Keys.onDownPressed: root.focusRow(0)
                                // The first Escape clears a query, the next one (not taken here) closes the popup.
                                Keys.onEscapePressed: (event) => {
                                    event.accepted = text.length > 0
                                    if (event.accepted)
                                        root.clearQuery()
                                }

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

                            VantreIconButton {
                                id: clearButton
                                objectName: "clearSearchButton"
                                visible: searchField.length > 0
                                symbol: "xmark.circle"
                                label: "Clear search"
                                tint: root.secondaryColor
                                size: 11
                                // Inside the plate's height: the plate keeps its size with or without the button.
                                implicitWidth: 16
                                implicitHeight: 16
                                Layout.preferredWidth: 16
                                Layout.preferredHeight: 16
                                Layout.alignment: Qt.AlignVCenter
                                // Escape is the keyboard's way to clear; Tab goes from the field to the tabs.
                                focusPolicy: Qt.NoFocus
                                onClicked: root.clearQuery()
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

                ListView {
                    id: list
                    objectName: "portList"
                    // The rows' own count: a hidden view does not update its count until it is shown again.
                    // While the newest scan failed, the rows are the last good ones and stay out of sight:
                    // stale rows must not read as what listens now, on either tab.
                    visible: root.model.scanError === "" && root.model.portList.count > 0
                    model: root.model.portList
                    spacing: 6
                    // The list draws no highlight; its invisible default one would still slide after every
                    // change of rows and redraw the window for frames that paint nothing.
                    highlightFollowsCurrentItem: false
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    // Whole rows only: as many as the room takes (the frame leaves room for at least five), so the
                    // last row shown is never cut and the scroll bar comes only with rows out of sight. The rows
                    // are all one height; each made row reports it.
                    property real rowHeight: 0
                    readonly property real rowPitch: rowHeight + spacing
                    readonly property int rowsThatFit: Math.max(1, Math.floor((mainPanel.listRoom + spacing) / rowPitch))
                    implicitHeight: rowPitch > spacing ? Math.min(contentHeight, rowsThatFit * rowPitch - spacing)
                                                       : Math.min(contentHeight, mainPanel.listRoom)
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.max(0, Math.min(implicitHeight, mainPanel.listRoom))


                    T.ScrollBar.vertical: scrollBar

                    // When the row whose control had the keys goes (stopped, filtered away), the keys fall to the
                    // list itself, where typing does nothing; they go on to the search field instead.
                    Connections {
                        target: list.Window.window
                        function onActiveFocusItemChanged() {
                            if (list.Window.activeFocusItem === list)
                                searchField.forceActiveFocus(Qt.OtherFocusReason)
                        }
                    }

                    // Tab walks the item tree, where the list keeps its rows in the order it made them (a filter
                    // cleared makes new rows last), so the rows are restacked in list order after every change.
                    // Once per turn of the event loop, however many rows were made or moved.
                    Timer {
                        id: restackLater
                        interval: 0
                        onTriggered: list.restackRows()
                    }

                    function restackRows() {
                        const rows = []
                        for (let i = 0; i < count; ++i)
                            rows.push(itemAtIndex(i))
                        VantreFocusOrder.arrange(rows)
                    }

                    // Where a row stands in the list now. The delegates' own index is not kept up to date when the
                    // model moves rows (as a filter cleared does), so the list is asked by the row's position.
                    function indexOfRow(row) {
                        return indexAt(row.x + 1, row.y + 1)
                    }

                    delegate: PortRowView {
                        id: portRow
                        width: ListView.view.width
                        Component.onCompleted: {
                            restackLater.restart()
                            list.rowHeight = Math.max(list.rowHeight, height)
                        }
                        onHeightChanged: list.rowHeight = Math.max(list.rowHeight, height)
                        onYChanged: restackLater.restart()
                        onMoveFocus: (step) => root.focusRow(list.indexOfRow(portRow) + step)
                        onTabOut: (forward) => root.tabFromRow(list.indexOfRow(portRow), forward)
                        stopping: root.stoppingIds.indexOf(portRow.entry.entryId) >= 0
                        // Tab into a row the list has scrolled out of sight brings it into view.
                        onKeyboardInsideChanged: {
                            if (portRow.keyboardInside)
                                showLater.restart()
                        }
                        // After the focus change has settled: scrolling makes and drops rows, which would change
                        // the focus again from inside its own notification.
                        Timer {
                            id: showLater
                            interval: 0
                            onTriggered: list.positionViewAtIndex(list.indexOfRow(portRow), ListView.Contain)
                        }
                        onToggleProtect: root.model.toggleProtect(portRow.entry)
                        onOpen: root.model.openInBrowser(portRow.entry.port, portRow.entry.addresses)
                        onCopy: root.model.copyURL(portRow.entry.port, portRow.entry.addresses)
                        onStop: (force) => root.model.stop(portRow.entry, force)
                        onCopyCommand: root.model.copyCommand(portRow.entry)
                        onCopyPid: root.model.copyPid(portRow.entry)
                        onOpenFolder: root.model.openFolder(portRow.entry)
                    }
                }

                VantreCard {
                    objectName: "emptyCard"
                    visible: !list.visible
                    padding: 20
                    radius: VantrePrimitive.r10
                    // From the column alone: the card spans the panel anyway, and its default would read the
                    // column's size (which the card sets) while the column is hidden or relaid.
                    implicitWidth: emptyColumn.implicitWidth + 2 * padding
                    implicitHeight: emptyColumn.implicitHeight + 2 * padding
                    Layout.fillWidth: true

                    ColumnLayout {
                        id: emptyColumn
                        anchors.fill: parent
                        spacing: 6

                        VantreSymbol {
                            name: root.model.scanError === "" ? "checkmark.circle" : "network"
                            pointSize: 20
                            color: root.model.scanError === "" ? root.secondaryColor : VantreStyle.red
                            Layout.alignment: Qt.AlignHCenter
                        }
                        VantreText {
                            objectName: "emptyMessage"
                            visible: root.model.scanError === ""
                            text: root.emptyMessage
                            size: 12.5
                            weight: Font.Medium
                            secondary: true
                            Layout.alignment: Qt.AlignHCenter
                        }
                        // Where the rows are: on All, when the Dev tab finds none. Clicked, or Tab and Space, it
                        // switches there.
                        VantreTonalButton {
                            id: elsewhereButton
                            objectName: "elsewhereButton"
                            compact: true
                            visible: root.model.scanError === "" && root.model.filterTab === 0
                                     && root.model.allTabCount > 0
                            text: root.model.allTabCount + (root.model.query === "" ? " listening on All" : " on All")
                            Layout.alignment: Qt.AlignHCenter
                            onClicked: root.model.filterTab = 1
                        }
                        // "Could not list ports: <reason>": a failure never reads as an empty list.
                        VantreText {
                            objectName: "scanErrorMessage"
                            visible: root.model.scanError !== ""
                            text: root.model.scanError
                            size: 12.5
                            weight: Font.Medium
                            color: VantreStyle.red
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            // Wraps to the card's width; its unwrapped length must not widen the card.
                            Layout.preferredWidth: 1
                            Layout.fillWidth: true
                        }
                    }
                }
            }

            // In the popover's trailing inset beside the list, so it never covers the cards' edge. Placed here
            // rather than on the list, which would lay it over its own right edge.
            VantreScrollBar {
                id: scrollBar
                objectName: "scrollBar"
                parent: panels
                x: list.x + list.width + (VantrePrimitive.s14 - width) / 2
                y: list.y
                height: list.height
                opacity: mainPanel.opacity
            }

            // Over the bottom of the list, above the divider: no row moves when it comes or goes. It belongs to the
            // main panel; one raised while the settings are shown appears on the way back if still current.
            VantreToast {
                id: toast
                objectName: "toast"
                visible: root.model.hasToast && !root.model.showSettings
                text: root.model.toastMessage
                isError: root.model.toastIsError
                width: panels.width
                height: implicitHeight
                y: panels.height - height
                z: 1
                onHoveredChanged: root.model.setToastHovered(hovered)
                onVisibleChanged: {
                    if (!visible)
                        root.model.setToastHovered(false)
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
            id: footer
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
