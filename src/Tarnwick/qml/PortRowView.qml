import QtQuick
import QtQuick.Layouts
import VantreUIKit
import Tarnwick

// One listening port of the popover's list: status dot, ":<port>" with the process name, the process id and
// memory, and the open, lock and Stop controls; a context menu (secondary click anywhere on the card) offers
// the same actions, the process's details and a forced kill. The row keeps no state and never talks to the
// model: every action leaves through one of its signals, once per user action.
//
// While its context menu is open the card is highlighted in the brand colour.
//
// A server that other machines can reach (bound to a wildcard or a non-loopback address) shows a small network
// mark after its port, whose tooltip names the addresses. The process name's tooltip, and the row's accessible
// description, give the full command line and the working directory. Another user's listener (no process to
// see) shows its owner in place of the pid and memory, and cannot be stopped: Stop and Force Kill are disabled
// and say whose it is.
//
// A port that a container publishes is the container's row: its name as the process, its image on the detail line
// and in the tooltip where a process's command line shows, with the engine and the container's id; Stop goes to the
// engine, whoever runs the forwarder. A forwarder that no engine explains says in its tooltip that a container
// publishes the port.
//
// Stop asks politely unless Alt is held at the moment it is activated (click or keyboard); then it kills. While
// `stopping` (the owner's stop of this entry is under way) the Stop button is busy and cannot be pressed.
// `keyboardInside` tells the owner that the row or one of its controls has the keyboard (a list scrolls it into
// view).
//
// From the keyboard the row is one stop of its own, before its controls: Return stops its process, Alt+Return
// kills it, the Menu key or Shift+F10 (on the row or any of its controls) opens its menu, and Up or Down asks the
// owner for the row above or below (moveFocus). Tab leaves the last control, and Backtab the row, through the owner
// too (tabOut), which knows the order on screen. Screen readers read the row as one list item whose name says it
// all ("Port 3000, node, PID 4242, development server, locked"), with its controls inside.
Item {
    id: row

    required property portEntry entry
    property bool stopping: false

    signal toggleProtect()
    signal open()
    signal copy()
    signal stop(bool force)
    signal copyCommand()
    signal copyPid()
    signal openFolder()
    signal moveFocus(int step)
    // Tab past the row's last control, or Backtab from the row itself: the owner picks the neighbour by list order.
    signal tabOut(bool forward)

    readonly property bool dark: VantreEnvironment.dark
    readonly property bool locked: entry.isProtected
    readonly property bool container: entry.isContainer
    // No process to show: another user's listener, or root's forwarder of a container no engine here explains.
    readonly property bool unseen: !entry.hasProcess && !container
    // A container's port is stopped through its engine even where its forwarder is root's and cannot be seen; Stop
    // on a forwarder that no engine explains says why it cannot.
    readonly property bool othersListener: unseen && !entry.isForwarded
    // Whose the unseen process is; also why another user's process cannot be stopped from here.
    readonly property string ownerText: unseen ? TarnwickFormat.ownerDetail(entry.user) : ""
    readonly property string commandText: container ? TarnwickFormat.containerDetail(entry.containerImage,
                                                                                     entry.containerEngine,
                                                                                     entry.containerId)
                                                    : entry.isForwarded ? TarnwickFormat.forwarderDetail(entry.command,
                                                                                                       entry.cwd)
                                                                        : TarnwickFormat.commandDetail(entry.command,
                                                                                                       entry.cwd)
    readonly property bool stoppable: !locked && !othersListener
    readonly property string portText: ":" + entry.port
    // Processes besides the one shown that hold the port's socket.
    readonly property int otherOwners: Math.max(0, entry.ownerCount - 1)
    readonly property color secondaryColor: VantreStyle.secondaryLabel(dark)
    // Locking decides the dot before the development flag does.
    readonly property color dotColor: locked ? VantreStyle.orange
                                             : entry.isDev ? VantreStyle.green
                                                           : VantreStyle.withOpacity(secondaryColor, 0.45)
    readonly property alias contextMenu: menu
    readonly property bool keyboardInside: activeFocus || openButton.activeFocus || lockButton.activeFocus
                                           || stopButton.activeFocus

    implicitWidth: card.implicitWidth
    implicitHeight: card.implicitHeight
    activeFocusOnTab: true

    Accessible.role: Accessible.ListItem
    Accessible.name: "Port " + entry.port + (entry.process.length > 0 ? ", " + entry.process : "")
                     + (unseen ? ", owned by " + entry.user
                                       : container ? ", " + entry.containerEngine + " container" : ", PID " + entry.pid)
                     + (otherOwners > 0 ? ", and " + otherOwners + " more process" + (otherOwners === 1 ? "" : "es") : "")
                     + (entry.isDev ? ", development server" : "") + (locked ? ", locked" : "")
    Accessible.focusable: true
    Accessible.focused: activeFocus
    // Where Backtab from the next row lands: the Stop button, or the lock button while Stop is disabled.
    readonly property Item lastControl: stopButton.enabled ? stopButton : lockButton

    Accessible.description: othersListener ? ownerText : commandText

    function activateStop() {
        row.stop(TarnwickKeyboard.altHeld())
    }

    // The menu from the keyboard: below the port, its first item current, so the arrows and Return work at once.
    function openMenuFromKeyboard() {
        menu.popup(row, card.padding + 16, row.height - 4)
        menu.currentIndex = 0
    }

    Keys.onPressed: (event) => {
        const shiftF10 = event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)
        if (event.key === Qt.Key_Menu || shiftF10) {
            openMenuFromKeyboard()
        } else if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            row.moveFocus(event.key === Qt.Key_Up ? -1 : 1)
        } else if (event.key === Qt.Key_Backtab && row.activeFocus) {
            row.tabOut(false)
        } else if (event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier) && row.lastControl.activeFocus) {
            row.tabOut(true)
        } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && row.activeFocus) {
            // On the row itself; its buttons take Return for their own action. A locked row stops nothing.
            if (!row.locked && !event.isAutoRepeat)
                row.stop((event.modifiers & Qt.AltModifier) !== 0)
        } else {
            return
        }
        event.accepted = true
    }

    VantreCard {
        id: card
        objectName: "card"
        anchors.fill: parent
        padding: 9
        radius: VantrePrimitive.r10
        // The row whose menu is open stays marked until the menu closes, so it is plain which row the menu acts on.
        highlight: menu.opened ? VantreStyle.brand(row.dark) : row.locked ? VantreStyle.orange : undefined

        RowLayout {
            anchors.fill: parent
            spacing: VantrePrimitive.s8

            VantreStatusDot {
                objectName: "statusDot"
                color: row.dotColor
                size: 7
                Layout.alignment: Qt.AlignVCenter
            }

            ColumnLayout {
                spacing: 1.5
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter

                // Centred on each other as a pair; the two sizes share one baseline, so they read as one line.
                RowLayout {
                    spacing: 6
                    Layout.fillWidth: true

                    VantreText {
                        objectName: "portLabel"
                        Accessible.ignored: true // the row's name says it
                        text: row.portText
                        size: 13
                        weight: Font.DemiBold
                        monospaced: true
                        Layout.alignment: Qt.AlignBaseline
                    }
                    // Quiet on purpose: most servers are local-only, and the few open to the LAN should be
                    // noticed without shouting.
                    VantreSymbol {
                        id: networkMark
                        objectName: "networkMark"
                        visible: row.entry.reachableFromNetwork
                        name: "network"
                        pointSize: 10
                        color: VantreStyle.withOpacity(row.secondaryColor, 0.8)
                        Layout.alignment: Qt.AlignVCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: networkTip.text
                        // Screen readers list hidden items too; a loopback-only server has no mark to read.
                        Accessible.ignored: !visible

                        HoverHandler {
                            id: networkHover
                        }
                        VantreToolTip {
                            id: networkTip
                            objectName: "networkToolTip"
                            text: TarnwickFormat.reachability(row.entry.addresses)
                            visible: networkHover.hovered
                        }
                    }
                    VantreText {
                        objectName: "processLabel"
                        Accessible.ignored: true // the row's name says it
                        text: row.entry.process
                        size: 12
                        weight: Font.Medium
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        // With an owners' count, only as wide as the name, so the count follows it; a long name
                        // elides before the count does.
                        Layout.fillWidth: true
                        Layout.maximumWidth: ownersLabel.visible ? Math.ceil(implicitWidth) : Infinity
                        Layout.alignment: Qt.AlignBaseline

                        HoverHandler {
                            id: processHover
                        }
                        VantreToolTip {
                            objectName: "commandToolTip"
                            text: row.commandText
                            visible: processHover.hovered && text.length > 0
                        }
                    }
                    // The other processes on the same socket (a pre-fork server's workers): one row per port.
                    VantreText {
                        id: ownersLabel
                        objectName: "ownersLabel"
                        Accessible.ignored: true // the row's name says it
                        visible: row.otherOwners > 0
                        text: "+" + row.otherOwners
                        size: 12
                        secondary: true
                        tabularDigits: true
                        Layout.fillWidth: true
                        Layout.minimumWidth: implicitWidth
                        Layout.alignment: Qt.AlignBaseline
                    }
                }

                VantreText {
                    objectName: "detailLabel"
                    Accessible.ignored: true // the row's name says it
                    text: row.unseen ? row.ownerText
                                     : row.container ? row.entry.containerImage
                                                     : TarnwickFormat.processDetail(row.entry.pid, row.entry.memoryMB)
                    size: 10.5
                    secondary: true
                    tabularDigits: true
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }

            // The least room between the texts and the controls, on top of the row's own spacing.
            Item {
                implicitWidth: VantrePrimitive.s4
            }

            VantreIconButton {
                id: openButton
                objectName: "openButton"
                symbol: "arrow.up.right.square"
                label: "Open http://localhost:" + row.entry.port
                tint: row.secondaryColor
                size: 12
                Layout.alignment: Qt.AlignVCenter
                onClicked: row.open()
            }

            VantreIconButton {
                id: lockButton
                objectName: "lockButton"
                symbol: row.locked ? "lock.fill" : "lock.open"
                label: (row.locked ? "Unlock port " : "Protect port ") + row.portText
                tint: row.locked ? VantreStyle.orange : row.secondaryColor
                size: 11.5
                Layout.alignment: Qt.AlignVCenter
                onClicked: row.toggleProtect()
            }

            VantreAccentButton {
                id: stopButton
                objectName: "stopButton"
                text: "Stop"
                compact: true
                tint: VantreStyle.red
                enabled: row.stoppable && !row.stopping
                busy: row.stopping
                // Disabled, it still shows its tooltip: for another user's process, the reason it cannot stop it.
                toolTipText: row.othersListener ? row.ownerText
                                                : row.locked ? "Port " + row.portText + " is locked"
                                                             : row.container ? "Stop container (Alt-click to Force Kill)"
                                                                             : "Stop process (Alt-click to Force Kill)"
                Accessible.name: "Stop " + row.portText + (row.entry.process.length > 0 ? " (" + row.entry.process + ")" : "")
                Layout.alignment: Qt.AlignVCenter
                onClicked: row.activateStop()
            }
        }
    }

    // Around the card while the row itself has the keyboard.
    // Inside the card: the list clips at the cards' edges.
    VantreFocusRing {
        shown: row.activeFocus
        controlRadius: VantrePrimitive.r10
        inset: true
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => menu.popup(eventPoint.position)
    }

    VantreContextMenu {
        id: menu
        objectName: "contextMenu"

        VantreMenuItem {
            objectName: "openItem"
            text: "Open in Browser"
            onTriggered: row.open()
        }
        VantreMenuItem {
            objectName: "copyItem"
            text: "Copy URL"
            onTriggered: row.copy()
        }
        VantreMenuItem {
            objectName: "protectItem"
            text: row.locked ? "Unlock Port" : "Protect Port"
            onTriggered: row.toggleProtect()
        }
        VantreMenuSeparator {}
        VantreMenuItem {
            objectName: "copyCommandItem"
            text: "Copy Command"
            enabled: row.entry.hasProcess && row.entry.command.length > 0
            onTriggered: row.copyCommand()
        }
        VantreMenuItem {
            objectName: "copyPidItem"
            text: "Copy PID"
            enabled: row.entry.hasProcess
            onTriggered: row.copyPid()
        }
        VantreMenuItem {
            objectName: "openFolderItem"
            text: "Open Folder"
            enabled: row.entry.cwd.length > 0
            onTriggered: row.openFolder()
        }
        VantreMenuSeparator {}
        VantreMenuItem {
            id: forceKillItem
            objectName: "forceKillItem"
            text: "Force Kill (SIGKILL)"
            enabled: row.stoppable
            onTriggered: row.stop(true)

            VantreToolTip {
                objectName: "forceKillToolTip"
                text: row.ownerText
                visible: forceKillItem.hovered && row.othersListener
            }
        }
    }
}
