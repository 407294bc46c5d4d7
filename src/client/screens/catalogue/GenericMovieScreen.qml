import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// One section of a category page: its title bar over an endless grid of the section's
// newest titles, loaded 20 at a time; a spinner cell ends the grid while more may come.
Rectangle {
    id: screen
    // {title, type, group}
    required property var section
    property string userId
    // row: a card row, which holds only what cards show; the title screen opens by its code.
    signal openTitle(var row)
    color: Theme.background
    Accessible.role: Accessible.Pane
    Accessible.name: section.title

    readonly property CategoryListModel model: CategoryListModel {
        type: screen.section.type
        group: screen.section.group
    }

    Rectangle {
        id: titleBar
        width: parent.width
        height: 48
        color: "#1A1A1A"
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            text: screen.section.title
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.bold: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    Item {
        id: body
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        ProgressRing {
            anchors.centerIn: parent
            visible: screen.model.loading
            color: Theme.amber
        }

        Column {
            anchors.centerIn: parent
            spacing: 16
            visible: !screen.model.loading && screen.model.cells.entryCount === 0
            Icon { name: "movie_filter"; size: 72; color: Theme.grey; anchors.horizontalCenter: parent.horizontalCenter }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Chưa có phim nào."
                color: Theme.grey
                font.family: Theme.fontFamily
                font.pixelSize: 16
            }
            FilledButton {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Thử lại"
                iconName: "refresh"
                onClicked: screen.model.reload()
            }
        }

        // A list of card rows rather than a grid view: the list recycles whole rows as they
        // scroll out and builds the rows ahead of the scroll between frames.
        ListView {
            id: grid
            objectName: "grid"
            readonly property real spacing: 12
            readonly property int columns: ListRules.gridColumns(body.width - 2 * spacing)
            readonly property real cardWidth: (body.width - 2 * spacing - (columns - 1) * spacing) / columns
            readonly property real cardHeight: cardWidth / 0.68
            readonly property real cellWidth: cardWidth + spacing
            readonly property real rowHeight: cardHeight + spacing
            x: spacing
            width: columns * cellWidth
            height: body.height
            visible: !screen.model.loading && screen.model.cells.entryCount > 0
            model: CardRowsModel {
                cells: screen.model.cells
                columns: grid.columns
            }
            topMargin: spacing
            bottomMargin: spacing
            reuseItems: true
            cacheBuffer: Math.max(0, 2 * rowHeight)
            boundsBehavior: Flickable.DragOverBounds
            activeFocusOnTab: false
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: screen.section.title

            function checkEnd() {
                if (!screen.model.loading)
                    screen.model.scrolled(contentY - originY + topMargin, contentHeight + topMargin + bottomMargin - height)
            }
            onContentYChanged: checkEnd()
            onContentHeightChanged: checkEnd()
            onHeightChanged: checkEnd()

            delegate: CardRow {
                list: grid
                entryCount: screen.model.cells.entryCount
                columns: grid.columns
                cellWidth: grid.cellWidth
                cardWidth: grid.cardWidth
                cardHeight: grid.cardHeight
                rowHeight: grid.rowHeight
                userId: screen.userId
                onOpenTitle: function (row) { screen.openTitle(row) }
            }
        }

        PullToRefresh {
            flickable: grid
            onRefreshRequested: screen.model.reload()
        }
        PageButtons { flickable: grid }
    }
}
