import QtQuick
import QtTest
import VantreUIKit

// The switch from the keyboard: Space, Return and Enter each flip a focused switch once and report it as a
// click does; without focus the keys do nothing.
Item {
    id: scene
    width: 120
    height: 60

    VantreSwitch {
        id: toggle
        x: 20
        y: 20
    }

    SignalSpy {
        id: toggled
        target: toggle
        signalName: "toggled"
    }

    TestCase {
        name: "VantreSwitch"
        when: windowShown

        function init() {
            toggle.checked = false
            toggled.clear()
        }

        function test_keysFlip_data() {
            return [
                { tag: "Space", key: Qt.Key_Space },
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter },
            ]
        }

        function test_keysFlip(data) {
            toggle.forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.key)
            compare(toggle.checked, true)
            compare(toggled.count, 1)
            keyClick(data.key)
            compare(toggle.checked, false)
            compare(toggled.count, 2)
        }

        function test_noFocusNoFlip() {
            scene.forceActiveFocus()
            verify(!toggle.activeFocus)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            compare(toggle.checked, false)
            compare(toggled.count, 0)
        }
    }
}
