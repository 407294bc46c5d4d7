import QtQuick
import QtTest
import Quillora.Player

// The player view's own behaviour, without a session: when the controls show and hide,
// what the keys do, and the full-screen requests of Escape and the double click.
Item {
    id: root
    width: 800
    height: 450

    property int escapesSeenAbove: 0

    FocusScope {
        id: host
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: root.escapesSeenAbove += 1

        PlayerView {
            id: view
            anchors.fill: parent
            focus: true
            session: null
        }
    }

    SignalSpy { id: fullScreenSpy; target: view; signalName: "fullScreenToggleRequested" }

    TestCase {
        name: "PlayerView"
        when: windowShown

        function init() {
            view.fullScreen = false
            view.visibility.hideDelay = 150
            view.visibility.playing = false
            view.visibility.activity()
            view.forceActiveFocus()
            fullScreenSpy.clear()
            root.escapesSeenAbove = 0
        }

        function test_playing_hides_the_controls_and_movement_brings_them_back() {
            view.visibility.playing = true
            view.visibility.activity()
            verify(view.visibility.visible)
            tryVerify(() => !view.visibility.visible, 1000)
            mouseMove(view, 100, 100)
            mouseMove(view, 120, 110)
            verify(view.visibility.visible)
        }

        function test_paused_keeps_the_controls() {
            view.visibility.activity()
            wait(400)
            verify(view.visibility.visible)
        }

        function test_a_key_shows_the_controls() {
            view.visibility.playing = true
            tryVerify(() => !view.visibility.visible, 1000)
            keyClick(Qt.Key_A)
            verify(view.visibility.visible)
        }

        function test_a_click_toggles_the_controls() {
            mouseClick(view, 300, 200)
            verify(!view.visibility.visible)
            wait(400)  // not taken for a double click
            mouseClick(view, 300, 200)
            verify(view.visibility.visible)
            verify(view.activeFocus)
        }

        function test_escape_embedded_does_nothing() {
            keyClick(Qt.Key_Escape)
            compare(fullScreenSpy.count, 0)
            compare(root.escapesSeenAbove, 0)
        }

        function test_escape_in_full_screen_leaves_it() {
            view.fullScreen = true
            keyClick(Qt.Key_Escape)
            compare(fullScreenSpy.count, 1)
            compare(fullScreenSpy.signalArguments[0][0], false)
            compare(root.escapesSeenAbove, 0)
        }

        function test_double_click_asks_for_the_other_state() {
            mouseDoubleClickSequence(view, 300, 200)
            compare(fullScreenSpy.count, 1)
            compare(fullScreenSpy.signalArguments[0][0], true)
            view.fullScreen = true
            mouseDoubleClickSequence(view, 300, 200)
            compare(fullScreenSpy.signalArguments[1][0], false)
        }

        function test_the_wheel_shows_the_volume_badge() {
            verify(!view.badgeVisible)
            mouseWheel(view, 300, 200, 0, 120)
            verify(view.badgeVisible)
            tryVerify(() => !view.badgeVisible, 2000)
        }
    }
}
