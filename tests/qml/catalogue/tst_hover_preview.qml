import QtQuick
import QtQuick.Controls
import QtTest
import Quillora.Catalogue

// The hover rules of a title card: the preview opens after 750 ms in the window overlay,
// placed by the card; it survives the pointer moving onto it within 200 ms, and closes
// 200 ms after the pointer left both.
Item {
    id: root
    width: 1000
    height: 700

    TitleCard {
        id: card
        x: 800; y: 100
        width: 180; height: 320
        row: ({ code: "c1", name_vi: "Tiêu Đề Thử", thumbnail_1: "" })
    }
    Rectangle { id: elsewhere; x: 0; y: 600; width: 100; height: 100 }
    // A card in a dialog, as in the collection dialog.
    Popup {
        id: dialog
        x: 100; y: 100
        width: 240; height: 380
        TitleCard {
            id: dialogCard
            width: 180; height: 320
            row: ({ code: "c2", name_vi: "Trong Hộp Thoại", thumbnail_1: "" })
        }
    }

    // Home sections, rebuilt the way the home page model does after every catalogue change
    // (a favourite set from a preview is one): the same titles as new rows.
    readonly property var homeRows: [
        { code: "h1", name_vi: "Một", thumbnail_1: "" },
        { code: "h2", name_vi: "Hai", thumbnail_1: "" },
        { code: "h3", name_vi: "Ba", thumbnail_1: "" }
    ]
    Component {
        id: gridComponent
        TitleGridSection { width: 700; heading: "Mới"; userId: "user-1"; block: testCells.block(root.homeRows) }
    }
    Component {
        id: carouselComponent
        TrendingCarousel { width: 700; height: 480; userId: "user-1"; block: testCells.block(root.homeRows) }
    }

    TestCase {
        name: "HoverPreview"
        when: windowShown

        // The card (a title or ranking card: it has a preview) named `name` below `item`.
        function cardNamed(item, name) {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (typeof child.currentRow === "function" && child.Accessible.name === name)
                    return child
                const found = cardNamed(child, name)
                if (found)
                    return found
            }
            return null
        }

        function cleanup() {
            mouseMove(elsewhere, 10, 10)
            tryVerify(function () { return card.preview === null }, 2000)
            wait(400)
        }

        function test_opensAfterDelayAtItsPlace() {
            mouseMove(card, 90, 160)
            wait(500)
            verify(card.preview === null, "not before 750 ms")
            tryVerify(function () { return card.preview !== null }, 1000)
            // The overlay covers the window, whose left edge is the root's.
            compare(Math.round(card.preview.x), 650)
            compare(Math.round(card.preview.y), 100 - 32)
        }

        function test_leavingBeforeDelayOpensNothing() {
            mouseMove(card, 90, 160)
            wait(300)
            mouseMove(elsewhere, 10, 10)
            wait(800)
            verify(card.preview === null)
        }

        function test_pointerOntoPreviewKeepsItOpen() {
            mouseMove(card, 90, 160)
            tryVerify(function () { return card.preview !== null }, 1500)
            const preview = card.preview
            wait(350)  // scale-in done
            mouseMove(preview, preview.width / 2, preview.height - 10)
            wait(500)
            verify(card.preview === preview, "still open after 500 ms on the preview")
            mouseMove(elsewhere, 10, 10)
            tryVerify(function () { return card.preview === null }, 600)
        }

        function test_previewClosesWhenItsCardMoves() {
            mouseMove(card, 90, 160)
            tryVerify(function () { return card.preview !== null }, 1500)
            mouseMove(card.preview, 20, 20)
            card.y = 140  // the page scrolled under the pointer
            tryVerify(function () { return card.preview === null }, 1000)
            card.y = 100
        }

        function test_previewClosesWithItsDialog() {
            dialog.open()
            tryCompare(dialog, "opened", true)
            mouseMove(dialogCard, 90, 160)
            tryVerify(function () { return dialogCard.preview !== null }, 1500)
            const preview = dialogCard.preview
            wait(350)
            mouseMove(preview, preview.width / 2, preview.height - 10)  // the pointer rests on the preview
            dialog.close()
            // At once: not a frame of a preview over a page whose dialog has gone.
            verify(dialogCard.preview === null, "the preview outlives its dialog")
            tryVerify(function () { return !preview || !preview.visible }, 1000)
        }

        function test_rebuildKeepsTheOpenPreviewAndFocus_data() {
            return [
                { tag: "grid", component: gridComponent },
                { tag: "carousel", component: carouselComponent }
            ]
        }

        function test_rebuildKeepsTheOpenPreviewAndFocus(data) {
            const section = createTemporaryObject(data.component, root)
            let card = null
            tryVerify(function () { card = cardNamed(section, "Hai"); return card !== null }, 1000)
            card.forceActiveFocus()
            mouseMove(card, card.width / 2, card.height / 2)
            tryVerify(function () { return card.preview !== null }, 1500)
            const preview = card.preview
            testCells.fill(section.block, root.homeRows.map(function (row) { return Object.assign({ is_favorite: 0 }, row) }))
            wait(250)
            verify(cardNamed(section, "Hai") === card, "the card was built again")
            verify(card.preview === preview && preview.visible, "the preview closed")
            verify(card.activeFocus, "the card lost the keyboard focus")

            // A rebuild that moves another title into the card takes the preview away.
            testCells.fill(section.block, root.homeRows.slice(1).concat(root.homeRows.slice(0, 1)))
            tryVerify(function () { return card.preview === null }, 500)
            mouseMove(elsewhere, 10, 10)
        }

        function test_heartWritesTheFavourite() {
            card.userId = "user-1"
            mouseMove(card, 90, 160)
            tryVerify(function () { return card.preview !== null }, 1500)
            const heart = findChild(card.preview, "favouriteButton")
            wait(350)
            mouseMove(heart, 18, 18)
            compare(heart.Accessible.name, "Yêu thích")
            mouseClick(heart)
            tryCompare(heart.Accessible, "name", "Bỏ yêu thích", 2000)
            card.userId = ""
        }

        function test_tapWhilePreviewOpenIsIgnored() {
            let opened = 0
            const counter = function () { opened++ }
            card.openTitle.connect(counter)
            mouseClick(card, 20, 20)
            compare(opened, 1)
            mouseMove(card, 20, 20)
            tryVerify(function () { return card.preview !== null }, 1500)
            mouseClick(card, 20, 20)
            compare(opened, 1)
            card.openTitle.disconnect(counter)
        }

        function test_enterOpensLikeAClick() {
            let opened = 0
            const counter = function () { opened++ }
            card.openTitle.connect(counter)
            card.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(opened, 1)
            card.openTitle.disconnect(counter)
        }
    }
}
