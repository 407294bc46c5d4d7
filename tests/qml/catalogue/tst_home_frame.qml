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

        Component {
            id: longPageComponent
            ScrollPageFrame {
                property alias above: a
                property alias below: b
                width: 1300
                height: 800
                Column {
                    TitleCard { id: a; width: 180; height: 320; row: ({ code: "a", name_vi: "A" }) }
                    Item { width: 1; height: 2000 }
                    TitleCard { id: b; width: 180; height: 320; row: ({ code: "b", name_vi: "B" }) }
                    Item { width: 1; height: 1000 }
                }
            }
        }

        function test_tabScrollsTheFocusedCardIntoView() {
            const page = createTemporaryObject(longPageComponent, root)
            page.above.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(page.below.activeFocus)
            const shown = () => {
                const y = page.below.mapToItem(page, 0, 0).y
                return y >= 0 && y + page.below.height <= page.height
            }
            tryVerify(shown, 1000, "the focused card is below the fold")
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            verify(page.above.activeFocus)
            tryCompare(page, "contentY", 0, 1000)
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
