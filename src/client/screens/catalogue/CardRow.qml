import QtQuick
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// One row of a card list (a CardRowsModel row in a ListView): a title or collection card
// per cell and, where the row ends while more may come, a spinner in the next cell. The
// list recycles whole rows, so the order of its rows among its children is not the order
// on screen: Tab and Shift+Tab move card by card in reading order through the list.
// The cards take what they show ready from the row (`cards`); the entries stay in the model,
// asked for when a card is opened or previewed.
Row {
    id: cardRow
    required property var cards
    required property bool spinner
    required property int index
    required property ListView list
    // All cards of the list, for the reading order.
    required property int entryCount
    required property int columns
    required property real cellWidth
    required property real cardWidth
    required property real cardHeight
    required property real rowHeight
    property string userId
    signal openTitle(var row)
    signal openCollection(var items, string title)

    height: rowHeight
    // A hovered card grows over the rows around it.
    z: rowHover.hovered ? 1 : 0
    // A pooled row is only culled: hidden, it leaves the accessibility tree too.
    ListView.onPooled: visible = false
    ListView.onReused: visible = true
    HoverHandler { id: rowHover }
    // What a card without an entry (past the end of the last row) shows.
    readonly property var emptyCard: CatalogueRules.titleCard({}, false)

    // Rows built once the list has been scrolled build their cards over the next frames: a
    // row of cards built at once holds the UI thread for more than a frame, and such a row is
    // mostly built ahead of the scroll, out of sight. The rows of the first screen build at once.
    readonly property bool buildsLater: list.contentY > list.originY - list.topMargin

    // The card in `column`, built now if it was still being built; or null.
    function cardAt(column) {
        const cell = cells.itemAt(column)
        if (!cell)
            return null
        cell.buildNow()
        return cell.card
    }

    // Focus to the card `step` places away in reading order; false past either end.
    function moveFocus(column, step) {
        const next = ListRules.cellAfter(index, column, step, columns, entryCount)
        if (next.row === undefined)
            return false
        list.positionViewAtIndex(next.row, ListView.Contain)
        const row = list.itemAtIndex(next.row)
        const card = row ? row.cardAt(next.column) : null
        if (!card)
            return false
        card.forceActiveFocus(step > 0 ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        return true
    }

    Repeater {
        id: cells
        model: cardRow.columns
        Item {
            id: cell
            required property int index
            readonly property var view: index < cardRow.cards.length ? cardRow.cards[index] : null
            readonly property Item card: view !== null ? loader.item : null
            width: cardRow.cellWidth
            height: cardRow.rowHeight
            function entry() { return cardRow.list.model.entryAt(cardRow.index * cardRow.columns + index) }
            // Loading turned synchronous completes a load in progress at once.
            function buildNow() { loader.asynchronous = false }
            Loader {
                id: loader
                asynchronous: cardRow.buildsLater
                width: cardRow.cardWidth
                height: cardRow.cardHeight
                visible: cell.view !== null
                sourceComponent: cell.view !== null && cell.view.type === "folder" ? collectionCard : titleCard
            }
            Component {
                id: titleCard
                TitleCard {
                    view: cell.view || cardRow.emptyCard
                    // A hidden cell past the last entry is no control for a screen reader.
                    Accessible.ignored: cell.view === null
                    rowSource: function () { return cell.entry() }
                    userId: cardRow.userId
                    onOpenTitle: function (row) { cardRow.openTitle(row) }
                    Keys.onTabPressed: function (event) { event.accepted = cardRow.moveFocus(cell.index, 1) }
                    Keys.onBacktabPressed: function (event) { event.accepted = cardRow.moveFocus(cell.index, -1) }
                }
            }
            Component {
                id: collectionCard
                CollectionCard {
                    entry: cell.view || ({})
                    Accessible.ignored: cell.view === null
                    entrySource: function () { return cell.entry() }
                    onOpenCollection: function (items, title) { cardRow.openCollection(items, title) }
                    Keys.onTabPressed: function (event) { event.accepted = cardRow.moveFocus(cell.index, 1) }
                    Keys.onBacktabPressed: function (event) { event.accepted = cardRow.moveFocus(cell.index, -1) }
                }
            }
            Loader {
                active: cardRow.spinner && cell.index === cardRow.cards.length
                x: (cardRow.cardWidth - 28) / 2
                y: (cardRow.cardHeight - 28) / 2
                sourceComponent: ProgressRing { width: 28; height: 28; thickness: 3; color: Theme.amber }
            }
        }
    }
}
