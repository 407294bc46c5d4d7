import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// The favourites page: the header with the count, "Đã xem hết" while badges exist and the
// sort menu, over the grid of favourite titles (badged first) and collections.
Item {
    id: page
    property string userId
    // row: a card row, which holds only what cards show; the title screen opens by its code.
    signal openTitle(var row)
    Accessible.role: Accessible.Pane
    Accessible.name: "Phim Yêu Thích"

    readonly property FavouritesViewModel model: FavouritesViewModel {
        Component.onCompleted: reload()
        onTitleRequested: function (row) { page.openTitle(row) }
    }
    readonly property int margin: model.margin(Window.window ? Window.window.width : page.width)
    readonly property real bodyWidth: width - 2 * margin

    Item {
        id: header
        x: page.margin; y: page.margin
        width: page.bodyWidth
        height: Math.max(heading.height, actions.height)
        PageHeading {
            id: heading
            anchors.verticalCenter: parent.verticalCenter
            text: page.model.heading
        }
        Row {
            id: actions
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            FilledButton {
                visible: page.model.hasBadges
                text: "Đã xem hết"
                iconName: "done_all"
                fill: Theme.red
                ink: Theme.text
                fontSize: 14
                implicitHeight: 40
                leftPadding: 16; rightPadding: 16
                onClicked: clearAllDialog.open()
            }
            ActionButton {
                id: sortButton
                text: "Sắp xếp"
                Accessible.description: page.model.sortKey === "title" ? "Tên A-Z" : "Mới cập nhật"
                implicitHeight: 40
                leftPadding: 12; rightPadding: 12
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: "Sắp xếp"
                onClicked: sortMenu.open()
                contentItem: Row {
                    spacing: 6
                    Icon { name: "sort"; size: 22; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        text: sortButton.text
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                background: Rectangle {
                    radius: 8
                    color: sortButton.hovered ? "#22FFFFFF" : "transparent"
                    border.width: sortButton.visualFocus ? 2 : 0
                    border.color: Theme.amber
                }
                SortMenu {
                    id: sortMenu
                    options: [{ key: "newest", label: "Mới cập nhật" }, { key: "title", label: "Tên A-Z" }]
                    current: page.model.sortKey
                    onChosen: function (key) { page.model.sortBy(key) }
                }
            }
        }
    }

    Item {
        id: body
        x: page.margin
        y: header.y + header.height + 24
        width: page.bodyWidth
        height: page.height - y

        ProgressRing {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 100 - height / 2
            visible: page.model.loading
        }
        Text {
            visible: !page.model.loading && page.model.errorText.length > 0
            width: body.width
            textFormat: Text.PlainText
            text: page.model.errorText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: Theme.red
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }
        Column {
            visible: !page.model.loading && page.model.errorText.length === 0 && page.model.cells.entryCount === 0
            width: body.width
            topPadding: Math.max(0, (page.height - 2 * page.margin - header.height) / 2 - 120)
            spacing: 16
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "favorite_border"
                size: 96
                color: Theme.faintGrey
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: "Chưa có phim yêu thích."
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: Theme.grey
                font.family: Theme.fontFamily
                font.pixelSize: 16
            }
        }

        // A list of card rows rather than a grid view: the list recycles whole rows as they
        // scroll out and builds the rows ahead of the scroll between frames.
        ListView {
            id: grid
            readonly property real spacing: 16
            readonly property real gridWidth: Math.min(page.model.maximumGridWidth, body.width)
            readonly property int columns: page.model.columns(gridWidth)
            readonly property real cardWidth: (gridWidth - (columns - 1) * spacing) / columns
            readonly property real cellWidth: cardWidth + spacing
            readonly property real rowHeight: 320 + spacing
            // A grid of full rows is centred; a short last row starts at its left edge.
            x: (body.width - gridWidth) / 2
            width: columns * cellWidth
            height: body.height
            visible: !page.model.loading && page.model.errorText.length === 0
            model: CardRowsModel {
                cells: page.model.cells
                columns: grid.columns
                badged: page.model.badged
            }
            bottomMargin: page.margin
            reuseItems: true
            cacheBuffer: Math.max(0, 2 * rowHeight)
            boundsBehavior: Flickable.DragOverBounds
            keyNavigationEnabled: true
            activeFocusOnTab: false
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: "Phim yêu thích"

            delegate: CardRow {
                list: grid
                entryCount: page.model.cells.entryCount
                columns: grid.columns
                cellWidth: grid.cellWidth
                cardWidth: grid.cardWidth
                cardHeight: 320
                rowHeight: grid.rowHeight
                userId: page.userId
                // A tap clears the title's badge before the title opens.
                onOpenTitle: function (row) { page.model.openTitle(row) }
                onOpenCollection: function (items, title) {
                    collectionDialog.items = items
                    collectionDialog.title = title
                    collectionDialog.open()
                }
            }
        }
        PullToRefresh {
            flickable: grid
            onRefreshRequested: page.model.reload()
        }
    }
    PageButtons { flickable: grid }

    ConfirmDialog {
        id: clearAllDialog
        message: "Đánh dấu đã xem hết tất cả thông báo tập mới?"
        confirmText: "Đồng ý"
        onConfirmed: page.model.clearAllBadges()
    }
    // Titles opened from a collection keep their badges.
    CollectionDialog {
        id: collectionDialog
        userId: page.userId
        onOpenTitle: function (row) {
            collectionDialog.close()
            page.openTitle(row)
        }
    }
}
