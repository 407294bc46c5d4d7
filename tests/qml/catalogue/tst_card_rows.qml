import QtQuick
import QtTest
import Quillora.Catalogue

// A list of card rows recycles its rows as it scrolls, so their order among the list's
// children stops matching the screen: Tab and Shift+Tab still go card by card in reading
// order, scrolling the list along.
Item {
    id: root
    width: 800
    height: 300

    function entries(count) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push({ code: "c" + i, name_vi: "Phim " + i, thumbnail_1: "" })
        return list
    }

    ListView {
        id: grid
        readonly property int columns: 4
        readonly property real rowHeight: 200
        width: 800
        height: 250
        reuseItems: true
        cacheBuffer: 0
        model: CardRowsModel {
            cells: testCells.of(root.entries(22))
            columns: grid.columns
        }
        delegate: CardRow {
            list: grid
            entryCount: 22
            columns: grid.columns
            cellWidth: 200
            cardWidth: 180
            cardHeight: 190
            rowHeight: grid.rowHeight
        }
    }

    TestCase {
        name: "CardRows"
        when: windowShown

        function focusedCode() {
            const item = root.Window.activeFocusItem
            return item && item.row ? item.row.code : ""
        }

        function test_tabFollowsReadingOrderAcrossRecycledRows() {
            grid.itemAtIndex(0).cardAt(0).forceActiveFocus(Qt.TabFocusReason)
            compare(focusedCode(), "c0")
            for (let i = 1; i < 22; ++i) {
                keyClick(Qt.Key_Tab)
                compare(focusedCode(), "c" + i)
            }
            verify(grid.contentY > 0)  // scrolled along, its first rows recycled
            for (let i = 20; i >= 0; --i) {
                keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
                compare(focusedCode(), "c" + i)
            }
            compare(grid.contentY, 0)
        }
    }
}
