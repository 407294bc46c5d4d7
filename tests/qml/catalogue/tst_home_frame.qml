import QtQuick
import QtTest
import Quillora.Catalogue

// Page behaviour that lives in QML: the back-to-top button's threshold and scroll, and
// keyboard focus moving through cards with Tab.
Item {
    id: root
    width: 1300
    height: 800

    ScrollPageFrame {
        id: frame
        anchors.fill: parent
        Rectangle { width: 100; height: 5000; color: "#222" }
    }

    TestCase {
        name: "HomeFrame"
        when: windowShown

        function backToTop() { return findChild(frame, "backToTop") }

        function test_backToTopThreshold() {
            frame.contentY = 399
            wait(400)
            verify(!backToTop().enabled)
            compare(backToTop().opacity, 0)
            frame.contentY = 400
            tryCompare(backToTop(), "opacity", 1, 1000)
            verify(backToTop().enabled)
            mouseClick(backToTop())
            tryCompare(frame, "contentY", 0, 1500)
        }

        Component {
            id: cardsComponent
            Row {
                property alias first: a
                property alias second: b
                TitleCard { id: a; width: 180; height: 320; row: ({ code: "a", name_vi: "A" }) }
                TitleCard { id: b; width: 180; height: 320; row: ({ code: "b", name_vi: "B" }) }
            }
        }

        function test_tabMovesThroughCards() {
            const cards = createTemporaryObject(cardsComponent, root)
            cards.first.forceActiveFocus()
            verify(cards.first.activeFocus)
            keyClick(Qt.Key_Tab)
            verify(cards.second.activeFocus)
            compare(cards.second.Accessible.name, "B")
        }
    }
}
