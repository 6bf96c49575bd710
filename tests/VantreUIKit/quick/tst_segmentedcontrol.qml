import QtQuick
import QtTest
import VantreUIKit

// The segmented control from the keyboard: the arrow keys ask for the neighbouring segment and stop at the
// ends; the control never moves its own selection, the owner does.
Item {
    id: scene
    width: 200
    height: 60

    VantreSegmentedControl {
        id: control
        x: 20
        y: 20
        segments: ["Dev", "All", "Mine"]
    }

    SignalSpy {
        id: activated
        target: control
        signalName: "activated"
    }

    TestCase {
        name: "VantreSegmentedControl"
        when: windowShown

        function init() {
            control.currentIndex = 0
            activated.clear()
            control.forceActiveFocus(Qt.TabFocusReason)
            verify(control.activeFocus)
        }

        function test_arrows_data() {
            return [
                { tag: "right from the first", from: 0, key: Qt.Key_Right, asked: [1] },
                { tag: "left from the last", from: 2, key: Qt.Key_Left, asked: [1] },
                { tag: "left at the first end", from: 0, key: Qt.Key_Left, asked: [] },
                { tag: "right at the last end", from: 2, key: Qt.Key_Right, asked: [] },
            ]
        }

        function test_arrows(data) {
            control.currentIndex = data.from
            keyClick(data.key)
            compare(activated.count, data.asked.length)
            if (data.asked.length > 0)
                compare(activated.signalArguments[0][0], data.asked[0])
            // The request alone changes nothing.
            compare(control.currentIndex, data.from)
        }

        // An owner that assigns what was asked walks the whole row and back, one segment per key.
        function test_ownerFollowsTheKeys() {
            const connection = (index) => { control.currentIndex = index }
            control.activated.connect(connection)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            compare(control.currentIndex, 2)
            keyClick(Qt.Key_Left)
            compare(control.currentIndex, 1)
            compare(activated.count, 3)
            control.activated.disconnect(connection)
        }
    }
}
