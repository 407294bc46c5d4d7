import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// Search results: the count header with the sort menu, then a grid of the matching titles
// in pages of 18, titles sharing a linked key folded into one collection card.
Rectangle {
    id: screen
    required property string query
    property string field: "name_vi"
    property string userId
    // row: a card row, which holds only what cards show; the title screen opens by its code.
    signal openTitle(var row)
    signal notice(string text, int milliseconds, string kind)
    color: Theme.background
    Accessible.role: Accessible.Pane
    Accessible.name: results.heading

    readonly property SearchResultsModel model: SearchResultsModel {
        id: results
        query: screen.query
        field: screen.field
        onNotice: function (text, milliseconds, kind) { screen.notice(text, milliseconds, kind) }
    }
    readonly property real margin: ListRules.pageMargin(Window.width > 0 ? Window.width : width)

    Item {
        id: header
        x: screen.margin
        y: screen.margin
        width: screen.width - 2 * screen.margin
        height: Math.max(heading.height, sortButton.height)
        Column {
            id: heading
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - sortButton.width - 16
            spacing: 4
            Text {
                id: headingText
                textFormat: Text.PlainText
                width: Math.min(implicitWidth, parent.width)
                text: results.heading
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Rectangle { width: headingText.width; height: 2; color: Theme.red }
        }
        ActionButton {
            id: sortButton
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: results.sortLabel
            implicitHeight: 40
            leftPadding: 12
            rightPadding: 12
            Accessible.name: "Sắp xếp"
            Accessible.description: results.sortLabel
            ToolTip.visible: hovered
            ToolTip.text: "Sắp xếp"
            onClicked: {
                sortMenu.active = true
                sortMenu.item.open()
            }
            contentItem: Row {
                spacing: 8
                Icon { name: "sort"; size: 20; color: Theme.amber; anchors.verticalCenter: parent.verticalCenter }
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
                color: sortButton.hovered ? "#374151" : "#2D3135"
                border.width: sortButton.visualFocus ? 2 : 0
                border.color: Theme.amber
            }
            // Built on first use: most searches never open it.
            Loader {
                id: sortMenu
                active: false
                sourceComponent: SortMenu {
                    parent: sortButton
                    options: ListRules.sortOptions()
                    current: results.sort
                    onChosen: function (key) { results.chooseSort(key) }
                }
            }
        }
    }

    Item {
        id: body
        anchors.top: header.bottom
        anchors.topMargin: 16
        anchors.bottom: parent.bottom
        x: screen.margin
        width: screen.width - 2 * screen.margin

        ProgressRing {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 32
            visible: results.loading && !results.refreshing
            color: Theme.text
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            y: 48
            visible: !results.loading && results.entries.entryCount === 0
            text: results.notFoundText
            color: Theme.grey
            font.family: Theme.fontFamily
            font.pixelSize: 16
        }

        // A list of card rows rather than a grid view: the list recycles whole rows as they
        // scroll out and builds the rows ahead of the scroll between frames.
        ListView {
            id: grid
            readonly property real spacing: 16
            readonly property real areaWidth: ListRules.searchGridWidth(body.width)
            readonly property int columns: ListRules.gridColumns(areaWidth)
            readonly property real cardWidth: (areaWidth - (columns - 1) * spacing) / columns
            readonly property real cellWidth: cardWidth + spacing
            readonly property real rowHeight: 320 + spacing
            width: columns * cellWidth
            x: (body.width - areaWidth) / 2
            height: body.height
            // The results of another request stay hidden until its answer replaces them; those
            // of this request stay shown while they refresh (see SearchResultsModel).
            visible: (!results.loading || results.refreshing) && results.entries.entryCount > 0
            model: CardRowsModel {
                cells: results.entries
                columns: grid.columns
            }
            bottomMargin: 32 - spacing
            reuseItems: true
            cacheBuffer: Math.max(0, 2 * rowHeight)
            keyNavigationEnabled: true
            activeFocusOnTab: false
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: results.heading

            function checkEnd() {
                if (visible)
                    results.scrolled(contentY - originY, contentHeight + bottomMargin - height)
            }
            onContentYChanged: checkEnd()
            // Later, not inside the change: a page it asks for grows the footer, and with it
            // the content height.
            onContentHeightChanged: Qt.callLater(checkEnd)
            onHeightChanged: checkEnd()

            delegate: CardRow {
                list: grid
                entryCount: results.entries.entryCount
                columns: grid.columns
                cellWidth: grid.cellWidth
                cardWidth: grid.cardWidth
                cardHeight: 320
                rowHeight: grid.rowHeight
                userId: screen.userId
                onOpenTitle: function (row) { screen.openTitle(row) }
                onOpenCollection: function (items, title) {
                    collection.title = title
                    collection.items = items
                    collection.open()
                }
            }
            // While a further page loads: a row of small spinners, one per column, built only
            // then.
            footer: Loader {
                active: results.loadingMore
                height: active ? 48 : 0
                sourceComponent: Row {
                    Repeater {
                        model: grid.columns
                        Item {
                            width: grid.cellWidth
                            height: 48
                            ProgressRing { anchors.centerIn: parent; width: 24; height: 24; thickness: 3; color: Theme.text }
                        }
                    }
                }
            }
        }
        PageButtons { flickable: grid }
    }

    CollectionDialog {
        id: collection
        userId: screen.userId
        // The title screen opens over the frame, below the dialog's layer: the dialog steps
        // aside while the title screen covers this one, and is back when it closes (Escape
        // on the title screen comes back to the dialog).
        property bool coveredByTitle: false
        onOpenTitle: function (row) {
            coveredByTitle = true
            collection.close()
            screen.openTitle(row)
        }
    }
    onVisibleChanged: {
        if (visible && collection.coveredByTitle) {
            collection.coveredByTitle = false
            collection.open()
        }
    }
}
