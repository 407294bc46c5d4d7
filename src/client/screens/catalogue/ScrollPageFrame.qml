import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// A scrolling page with the floating "Chat - Hỗ trợ" and "Về đầu trang" buttons at the
// bottom right, and pull-to-refresh past the top.
Item {
    id: frame
    default property alias content: page.data
    property alias contentY: flick.contentY
    property alias contentHeight: page.height
    readonly property alias flickable: flick
    property bool refreshing: false
    signal refreshRequested()

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: page.height
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}
        Item {
            id: page
            width: flick.width
            height: childrenRect.height
        }
    }
    // Keeps the keyboard focus in view: Tab onto a card below the fold (or above it) scrolls
    // the page just far enough to show the card, with a margin.
    function reveal(item) {
        let inside = item
        while (inside && inside !== page)
            inside = inside.parent
        if (!inside || !frame.visible)
            return
        const margin = 24
        const top = item.mapToItem(page, 0, 0).y
        const bottom = top + item.height
        const lowest = Math.max(0, flick.contentHeight - flick.height)
        if (top - margin < flick.contentY)
            flick.contentY = Math.max(0, top - margin)
        else if (bottom + margin > flick.contentY + flick.height)
            flick.contentY = Math.min(lowest, Math.min(top - margin, bottom + margin - flick.height))
    }
    Connections {
        target: frame.Window.window
        function onActiveFocusItemChanged() { frame.reveal(frame.Window.activeFocusItem) }
    }

    PullToRefresh {
        flickable: flick
        onRefreshRequested: frame.refreshRequested()
        onRefreshingChanged: frame.refreshing = refreshing
    }
    PageButtons { flickable: flick }
}
