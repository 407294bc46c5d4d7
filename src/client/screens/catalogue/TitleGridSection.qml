import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// A home grid: heading, up to 18 title cards in as many columns as fit, and "XEM THÊM".
Column {
    id: section
    property string heading
    required property RowBlock block
    property string userId
    signal openTitle(var row)
    signal moreRequested()
    readonly property int columns: CatalogueRules.gridColumns(width)
    readonly property real cellWidth: (width - (columns - 1) * 16) / columns
    readonly property var rows: block.rows
    spacing: 16
    Accessible.role: Accessible.Grouping
    Accessible.name: heading

    SectionHeading { text: section.heading }

    ProgressRing {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: section.block.loading && section.rows.length === 0
    }
    Text {
        visible: !section.block.loading && section.rows.length === 0
        textFormat: Text.PlainText
        text: section.block.failed ? "Lỗi: " + section.block.error : "Không có phim"
        color: section.block.failed ? "#E53935" : Theme.grey
        font.family: Theme.fontFamily
        font.pixelSize: 15
    }
    Grid {
        id: grid
        visible: section.rows.length > 0
        columns: section.columns
        columnSpacing: 16
        rowSpacing: 16
        Accessible.role: Accessible.List
        Accessible.name: section.heading
        Repeater {
            // By count, not by rows: a rebuild (a favourite set from a preview, a sync) gives
            // the cards their new rows in place, so a card keeps its open preview and the
            // keyboard focus.
            model: section.rows.length
            TitleCard {
                required property int index
                width: section.cellWidth
                height: 320
                // Past the end for a moment when the rows shrink, before the card goes.
                row: section.rows[index] || ({})
                userId: section.userId
                onOpenTitle: function (row) { section.openTitle(row) }
            }
        }
    }
    // 20 below the grid: the column's spacing and 4 more.
    Item {
        width: section.width
        height: more.implicitHeight + 4
        AbstractButton {
            id: more
            y: 4
            anchors.horizontalCenter: parent.horizontalCenter
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            padding: 8
            Accessible.role: Accessible.Button
            Accessible.name: "XEM THÊM"
            Accessible.description: section.heading
            Accessible.onPressAction: section.moreRequested()
            onClicked: section.moreRequested()
            Keys.onReturnPressed: section.moreRequested()
            Keys.onEnterPressed: section.moreRequested()
            contentItem: GradientText { text: "XEM THÊM  →"; pixelSize: 16 }
            background: Rectangle {
                radius: 8
                color: more.hovered ? "#1AFFFFFF" : "transparent"
                border.width: more.visualFocus ? 2 : 0
                border.color: Theme.amber
            }
        }
    }
}
