import QtQuick
import QtQuick.Layouts
import VantreUIKit
import Tarnwick

// The settings panel shown in place of the port list: one card with the "Open at login" switch. The switch
// shows the model's value; a flip goes through the model's setter, which asks the login item first and keeps
// the old value when it refuses.
ColumnLayout {
    id: panel

    required property TarnwickModel model

    spacing: 0

    VantreCard {
        objectName: "loginCard"
        padding: 11
        radius: VantrePrimitive.r10
        Layout.fillWidth: true

        VantreToggleRow {
            objectName: "loginRow"
            anchors.fill: parent
            symbol: "power"
            title: "Open at login"
            checked: panel.model.launchAtLogin
            onToggled: (value) => panel.model.launchAtLogin = value
        }
    }
}
