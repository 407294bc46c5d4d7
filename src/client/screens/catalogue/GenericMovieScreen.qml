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

        GridView {
            id: grid
            objectName: "grid"
            readonly property real spacing: 12
            readonly property int columns: ListRules.gridColumns(body.width - 2 * spacing)
            readonly property real cardWidth: (body.width - 2 * spacing - (columns - 1) * spacing) / columns
            readonly property real cardHeight: cardWidth / 0.68
            x: spacing
            width: columns * cellWidth
            height: body.height
            visible: !screen.model.loading && screen.model.cells.entryCount > 0
            model: screen.model.cells
            cellWidth: cardWidth + spacing
            cellHeight: cardHeight + spacing
            topMargin: spacing
            bottomMargin: spacing
            reuseItems: true
            boundsBehavior: Flickable.DragOverBounds
            keyNavigationEnabled: true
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

            delegate: Item {
                id: cell
                required property var entry
                required property bool spinner
                width: grid.cellWidth
                height: grid.cellHeight
                // A pooled cell is only culled: hidden, it leaves the accessibility tree too.
                GridView.onPooled: visible = false
                GridView.onReused: visible = true
                TitleCard {
                    visible: !cell.spinner
                    width: grid.cardWidth
                    height: grid.cardHeight
                    row: cell.spinner ? ({}) : cell.entry
                    userId: screen.userId
                    onOpenTitle: function (row) { screen.openTitle(row) }
                }
                ProgressRing {
                    visible: cell.spinner
                    x: (grid.cardWidth - width) / 2
                    y: (grid.cardHeight - height) / 2
                    width: 28; height: 28; thickness: 3
                    color: Theme.amber
                }
            }
        }

        PullToRefresh {
            flickable: grid
            onRefreshRequested: screen.model.reload()
        }
        PageButtons { flickable: grid }
    }
}
