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
    PullToRefresh {
        flickable: flick
        onRefreshRequested: frame.refreshRequested()
        onRefreshingChanged: frame.refreshing = refreshing
    }
    PageButtons { flickable: flick }
}
