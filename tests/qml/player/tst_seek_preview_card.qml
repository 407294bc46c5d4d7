import QtQuick
import QtTest
import Quillora.Player

// The progress bar's preview card in the real player view (without a session, so with the
// time alone): where it goes at both ends of the bar and in the middle, and when it shows.
Item {
    id: root
    width: 800
    height: 450

    PlayerView {
        id: view
        anchors.fill: parent
        session: null
    }

    TestCase {
        name: "SeekPreviewCard"
        when: windowShown

        function card() {
            return findChild(view, "seekPreviewCard")
        }

        // A point of the bar's track, in the view's coordinates, at `fraction` of it.
        function trackPoint(fraction) {
            const bar = card().bar
            return bar.mapToItem(view, bar.leftPadding + fraction * bar.availableWidth, bar.height / 2)
        }

        function init() {
            view.visibility.playing = false
            view.visibility.activity()
            mouseMove(view, view.width / 2, 60)
            tryVerify(() => !card().visible)
        }

        function test_placement_data() {
            return [
                { tag: "embedded 800", width: 800 },
                { tag: "wide 1600", width: 1600 },
                { tag: "narrow 420", width: 420 },
            ]
        }

        function test_placement(data) {
            root.width = data.width
            waitForRendering(view)
            const c = card()
            verify(c)

            let p = trackPoint(0)
            mouseMove(view, p.x, p.y)
            tryVerify(() => c.visible)
            compare(c.x, 8)

            // The last whole pixel of the track (test pointers land on whole pixels).
            p = trackPoint(0.995)
            mouseMove(view, p.x, p.y)
            tryCompare(c, "x", view.width - c.width - 8)

            p = trackPoint(0.5)
            mouseMove(view, p.x, p.y)
            tryVerify(() => Math.abs(c.x + c.width / 2 - p.x) <= 1)
            // Above the bar, below the top of the video.
            verify(c.y + c.height <= trackPoint(0).y - 4)
            verify(c.y >= 0)
            compare(c.model.timeText, "00:00:00")
        }

        function test_hidden_when_the_pointer_leaves() {
            const p = trackPoint(0.3)
            mouseMove(view, p.x, p.y)
            tryVerify(() => card().visible)
            mouseMove(view, p.x, p.y - 150)
            tryVerify(() => !card().visible)
        }

        // A keyboard seek (the view's ±10 s, which the model reports; no player runs here)
        // shows the card at its target for a moment, on the focused bar only.
        function test_keyboard_seek_shows_the_target() {
            const bar = card().bar
            view.forceActiveFocus()
            view.model.skipped(0.25)
            wait(100)
            verify(!card().visible)
            bar.forceActiveFocus()
            view.model.skipped(0.25)
            tryVerify(() => card().visible)
            compare(card().model.fraction, 0.25)
            tryVerify(() => !card().visible, 3000)
        }
    }
}
