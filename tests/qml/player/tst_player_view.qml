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
            root.width = 800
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

        function test_arrows_on_the_focused_progress_bar_are_the_views_seek() {
            const bar = findChild(view, "progressBar")
            bar.forceActiveFocus()
            verify(bar.activeFocus)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Right)
            // No step of the slider's own (a tenth of the episode): the bar shows the player's
            // position, which only the 10 s seek moves.
            compare(bar.value, 0)
            verify(bar.activeFocus)
        }

        // From the media area of the smallest window (60 % of 1024) to full screen.
        function test_the_control_row_fits_with_its_volume_slider_data() {
            return [{ tag: "614", width: 614 }, { tag: "759", width: 759 }, { tag: "760", width: 760 },
                    { tag: "920", width: 920 }, { tag: "1600", width: 1600 }]
        }
        function test_the_control_row_fits_with_its_volume_slider(data) {
            root.width = data.width
            const centre = findChild(view, "centreButtons")
            const side = findChild(view, "sideButtons")
            tryVerify(() => view.width === data.width)
            waitForRendering(view)
            verify(findChild(view, "volumeSlider").visible)
            const centreLeft = centre.mapToItem(view, 0, 0).x
            const sideLeft = side.mapToItem(view, 0, 0).x
            verify(centreLeft + centre.width <= sideLeft, "the centre buttons run into the right-hand ones")
            verify(sideLeft + side.width <= view.width, "the right-hand buttons leave the view")
            if (data.width >= 1600)
                fuzzyCompare(centreLeft + centre.width / 2, view.width / 2, 10)
        }

        function test_the_wheel_shows_the_volume_badge() {
            verify(!view.badgeVisible)
            mouseWheel(view, 300, 200, 0, 120)
            verify(view.badgeVisible)
            tryVerify(() => !view.badgeVisible, 2000)
        }
    }
}
