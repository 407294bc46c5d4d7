import QtQuick
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// The side column of wide home pages: the user's recently watched titles, or the ranking
// when there are none (or nobody is signed in).
Column {
    id: side
    required property HomeViewModel model
    signal openTitle(var row)
    signal openByCode(string code, var row)
    spacing: 16
    readonly property int mode: model.sideColumn
    readonly property RowBlock block: mode === HomeViewModel.History ? model.history : model.trending
    Accessible.role: Accessible.Grouping
    Accessible.name: heading.text

    Item {
        width: side.width; height: 300
        visible: side.mode === HomeViewModel.Loading
        ProgressRing { anchors.centerIn: parent }
    }
    SectionHeading {
        id: heading
        visible: side.mode !== HomeViewModel.Loading
        text: side.mode === HomeViewModel.History ? "PHIM ĐÃ XEM" : "XẾP HẠNG"
    }
    Item {
        width: side.width; height: 300
        visible: side.mode === HomeViewModel.Ranking && side.block.rows.length === 0
        ProgressRing { anchors.centerIn: parent; visible: side.block.loading }
        Text {
            anchors.centerIn: parent
            visible: !side.block.loading
            text: "Không có dữ liệu."
            color: Theme.grey
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }
    }
    Column {
        visible: side.mode !== HomeViewModel.Loading
        width: side.width
        spacing: 20
        Accessible.role: Accessible.List
        Accessible.name: heading.text
        Repeater {
            model: side.mode === HomeViewModel.Loading ? [] : side.block.rows
            RankedRow {
                required property var modelData
                required property int index
                width: side.width
                rank: index + 1
                row: modelData
                onTapped: function (row) {
                    if (side.mode === HomeViewModel.History)
                        side.openByCode(CatalogueRules.historyCode(row), row)
                    else
                        side.openTitle(row)
                }
            }
        }
    }
}
