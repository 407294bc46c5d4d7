import QtQuick
import QtTest
import Quillora.Catalogue

// The cards the home page does not show: each builds from a row, names itself for screen
// readers and reports a tap (or Enter) through its callback.
Item {
    id: root
    width: 1200
    height: 900

    readonly property var rows: [
        { code: "b", name_vi: "Bản B - Season 2", linked: "L", thumbnail_1: "" },
        { code: "a", name_vi: "Bản A", linked: "L", thumbnail_1: "" }
    ]

    CollectionCard {
        id: collection
        width: 180; height: 300
        entry: CatalogueRules.groupByLinkedKey(root.rows)[0]
    }
    LinkedTitleCard {
        id: linked
        x: 200
        width: 180; height: 300
        row: root.rows[0]
    }
    RankedRow {
        id: ranked
        x: 400
        width: 320
        rank: 3
        row: ({ movie_title: "Cũ", group_name: "Anime" })
    }
    CollectionDialog {
        id: dialog
        title: "Tuyển Tập L"
        items: root.rows
    }
    Item {
        id: ribbonHolder
        x: 800
        CornerRibbon { id: pulsingRibbon; line1: "Mới"; pulsing: true }
    }
    SignalSpy { id: collectionSpy; target: collection; signalName: "openCollection" }
    SignalSpy { id: linkedSpy; target: linked; signalName: "tapped" }
    SignalSpy { id: rankedSpy; target: ranked; signalName: "tapped" }
    SignalSpy { id: openedSpy; target: dialog; signalName: "openTitle" }

    TestCase {
        name: "CardFamily"
        when: windowShown

        function cleanup() {
            dialog.close()  // a modal dialog left open would take the next test's clicks
        }

        function test_ribbonPulsesOnlyWhileShown() {
            tryVerify(function () { return pulsingRibbon.opacity < 0.95 })
            ribbonHolder.visible = false
            compare(pulsingRibbon.opacity, 1)
            wait(300)
            compare(pulsingRibbon.opacity, 1)
            ribbonHolder.visible = true
            tryVerify(function () { return pulsingRibbon.opacity < 0.95 })
        }

        function test_collectionCardOpensItsItems() {
            compare(collection.Accessible.name, "Tuyển Tập L")
            compare(collection.Accessible.description, "2 phần")
            mouseClick(collection)
            compare(collectionSpy.count, 1)
            compare(collectionSpy.signalArguments[0][0].length, 2)
            compare(collectionSpy.signalArguments[0][0][0].code, "a")  // sorted by name
            compare(collectionSpy.signalArguments[0][1], "Tuyển Tập L")
        }

        function test_linkedCardShowsTheFullName() {
            compare(linked.Accessible.name, "Bản B - Season 2")
            linked.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(linkedSpy.count, 1)
        }

        function test_rankedRowFallsBackAndTaps() {
            compare(ranked.Accessible.name, "Cũ")
            compare(ranked.Accessible.description, "Full")  // an anime with no progress text
            mouseClick(ranked)
            compare(rankedSpy.count, 1)
        }

        // The title cards under `item`, in reading order.
        function cardsIn(item) {
            var cards = []
            for (var i = 0; i < item.children.length; ++i) {
                var child = item.children[i]
                if (child.openTitle !== undefined && child.row !== undefined)
                    cards.push(child)
                else
                    cards = cards.concat(cardsIn(child))
            }
            return cards.sort(function (a, b) {
                var pa = a.mapToItem(null, 0, 0), pb = b.mapToItem(null, 0, 0)
                return pa.y - pb.y || pa.x - pb.x
            })
        }

        function test_dialogListsItsCards() {
            dialog.open()
            tryCompare(dialog, "opened", true)
            tryVerify(function () { return cardsIn(dialog.contentItem).length === 2 })
            var cards = cardsIn(dialog.contentItem)
            compare(cards[0].Accessible.name, "Bản B - Season 2")
            compare(cards[1].Accessible.name, "Bản A")
            verify(cards[1].visible && cards[1].width > 0 && cards[1].height > 0)
            mouseClick(cards[1])
            compare(openedSpy.count, 1)
            compare(openedSpy.signalArguments[0][0].code, "a")
            dialog.close()
            tryCompare(dialog, "visible", false)
        }
    }
}
