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
            onOpenTitle: function (row) { root.opened = row }
            onOpenCollection: function (items, title) { root.opened = { items: items, title: title } }
        }
    }
    property var opened: null

    // A collection among titles.
    ListView {
        id: folded
        y: 260
        width: 800
        height: 200
        model: CardRowsModel {
            cells: testCells.of(CatalogueRules.groupByLinkedKey([
                { code: "x", name_vi: "X" },
                { code: "l2", name_vi: "L 2", linked: "L" },
                { code: "l1", name_vi: "L 1", linked: "L" }]))
            columns: 4
        }
        delegate: CardRow {
            list: folded
            entryCount: 2
            columns: 4
            cellWidth: 200
            cardWidth: 180
            cardHeight: 190
            rowHeight: 200
            onOpenTitle: function (row) { root.opened = row }
            onOpenCollection: function (items, title) { root.opened = { items: items, title: title } }
        }
    }

    TestCase {
        name: "CardRows"
        when: windowShown

        function focusedCode() {
            const item = root.Window.activeFocusItem
            return item && item.view ? item.view.code : ""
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
    
        // Cards take only what they show from their row; what they open is their entry,
        // the one the row shows now, also after the row was recycled.
        function test_cardsOpenTheirEntryAfterRecycling() {
            grid.positionViewAtEnd()
            const row = grid.itemAtIndex(5)
            verify(row)
            const card = row.cardAt(1)
            compare(card.Accessible.name, "Phim 21")
            root.opened = null
            mouseClick(card)
            compare(root.opened.code, "c21")
            compare(root.opened.name_vi, "Phim 21")
            grid.positionViewAtBeginning()
            mouseClick(grid.itemAtIndex(0).cardAt(2))
            compare(root.opened.code, "c2")
        }

        function test_collectionCardOpensItsItems() {
            const collection = folded.itemAtIndex(0).cardAt(1)
            compare(collection.Accessible.name, "Tuyển Tập L")
            compare(collection.Accessible.description, "2 phần")
            collection.Accessible.pressAction()
            compare(root.opened.title, "Tuyển Tập L")
            compare(root.opened.items.length, 2)
            compare(root.opened.items[0].code, "l1")
        }
    }
}
