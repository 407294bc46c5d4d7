import QtQuick
import QtQuick.Controls
import Quillora.Catalogue  // this module's own C++ types

// The hover rules of a poster card: 750 ms after the pointer entered the card, the card's
// preview opens in the window's overlay; 200 ms after the pointer left the card (or the
// preview, without coming back), it closes. The card gives its row through currentRow(),
// asked when the preview opens.
Item {
    id: hover
    required property Item card
    property string userId
    // The card's hover state (bound by the card).
    property bool hovered: false
    property int openDelay: 750
    property int closeDelay: 200
    property Item preview: null
    readonly property bool previewOpen: preview !== null
    // The row the open preview shows.
    property var openedRow: ({})
    signal openTitle(var row)
    signal favouriteToggled(bool favourite)

    // Built while the card is already hovered (a card builds its hover on the first hover).
    Component.onCompleted: if (hovered) openTimer.start()

    onHoveredChanged: {
        if (hovered) {
            openTimer.restart()
        } else {
            openTimer.stop()
            closeTimer.restart()
        }
    }

    Timer { id: openTimer; interval: hover.openDelay; onTriggered: hover.open() }
    // The pointer may reach the preview before the card reports that it left: a pointer on
    // the preview always keeps it open.
    Timer {
        id: closeTimer
        interval: hover.closeDelay
        onTriggered: if (!(hover.preview && hover.preview.hovered)) hover.close()
    }

    // A preview belongs to its card where it stands: when the page scrolls or the carousel
    // turns under a still pointer, the card moves away and its preview goes; it goes at once
    // when the card is hidden (its dialog closed, its row recycled) or given another title.
    property point openedAt
    Connections {
        target: hover.preview ? hover.card : null
        function onVisibleChanged() {
            if (!hover.card.visible)
                hover.close()
        }
        function onViewChanged() {
            if (hover.card.currentRow().code !== hover.openedRow.code)
                hover.close()
        }
    }
    Timer {
        interval: 100
        repeat: true
        running: hover.preview !== null
        onTriggered: {
            const overlay = hover.Overlay.overlay
            const p = hover.card.parent.mapToItem(overlay, hover.card.x, hover.card.y)
            if (Math.abs(p.x - hover.openedAt.x) > 1 || Math.abs(p.y - hover.openedAt.y) > 1)
                hover.close()
        }
    }

    function cardOnScreen() {
        const overlay = hover.Overlay.overlay
        if (!overlay || !card.visible || card.width <= 0)
            return false
        const p = card.mapToItem(overlay, 0, 0)
        return p.x + card.width > 0 && p.y + card.height > 0 && p.x < overlay.width && p.y < overlay.height
    }

    function open() {
        if (!hovered || preview || !cardOnScreen())
            return
        const overlay = hover.Overlay.overlay
        // The card's laid-out box, without its hover scale or tilt.
        const p = card.parent.mapToItem(overlay, card.x, card.y)
        openedAt = Qt.point(p.x, p.y)
        const at = CatalogueRules.previewPosition(p.x, p.y, card.width, card.height, overlay.width)
        openedRow = card.currentRow()
        const created = previewComponent.createObject(overlay, { x: at.x, y: at.y, row: openedRow, userId: hover.userId })
        created.hoveredChanged.connect(function () {
            if (created.hovered)
                closeTimer.stop()
            else if (hover.preview === created)
                closeTimer.restart()
        })
        created.watchRequested.connect(function () {
            hover.close()
            created.dismissed.connect(function () { hover.openTitle(hover.openedRow) })
        })
        created.favouriteToggled.connect(hover.favouriteToggled)
        preview = created
    }

    function close() {
        closeTimer.stop()
        if (!preview)
            return
        const closing = preview
        preview = null
        if (cardOnScreen())
            closing.dismiss()
        else
            closing.destroy()
    }

    Component.onDestruction: if (preview) preview.destroy()

    Component {
        id: previewComponent
        HoverPreview {}
    }
}
