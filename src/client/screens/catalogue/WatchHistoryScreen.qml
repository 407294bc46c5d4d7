import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// The watch-history page: "Lịch Sử Xem" and the numbered list of recently watched titles;
// pull-to-refresh, removal with confirmation, and a reload after a title opened here closes.
ScrollPageFrame {
    id: page
    signal openTitleByCode(string code)
    signal noticeRequested(string text, int milliseconds, string kind)

    readonly property WatchHistoryViewModel model: WatchHistoryViewModel {
        Component.onCompleted: reload()
        onTitleRequested: function (code) { page.openTitleByCode(code) }
        onNotice: function (text, milliseconds, kind) { page.noticeRequested(text, milliseconds, kind) }
    }
    // The main frame reports here when a title screen closes, with the pages still over this one.
    function titleClosed(pagesLeft) { model.titleClosed(pagesLeft) }
    onRefreshRequested: model.reload()

    Item {
        id: content
        width: page.width
        height: Math.max(page.height, body.y + body.height + 16)
        Accessible.role: Accessible.Pane
        Accessible.name: "Lịch Sử"

        Column {
            id: body
            x: 16; y: 16
            width: content.width - 32
            spacing: 16

            PageHeading { text: "Lịch Sử Xem" }

            Item {
                width: body.width
                height: 200
                visible: page.model.loading
                ProgressRing { anchors.centerIn: parent }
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
                visible: !page.model.loading && page.model.errorText.length === 0 && page.model.rows.length === 0
                width: body.width
                topPadding: Math.max(0, page.height / 2 - 200)
                spacing: 12
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "history"
                    size: 96
                    color: Theme.faintGrey
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    textFormat: Text.PlainText
                    text: "Lịch sử xem của bạn trống"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Theme.lightGrey
                    font.family: Theme.fontFamily
                    font.pixelSize: 18
                    font.bold: true
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    textFormat: Text.PlainText
                    text: "Các phim bạn đã xem sẽ xuất hiện ở đây."
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Theme.grey
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
            }
            Column {
                visible: page.model.rows.length > 0
                width: body.width
                spacing: 16
                Accessible.role: Accessible.List
                Accessible.name: "Lịch Sử Xem"
                Repeater {
                    model: page.model.rows
                    HistoryRow {
                        required property var modelData
                        width: body.width
                        entry: modelData
                        onOpenRequested: page.model.open(modelData.code)
                        onRemoveRequested: {
                            removal.code = modelData.code
                            removal.open()
                        }
                    }
                }
            }
        }
    }

    ConfirmDialog {
        id: removal
        property string code
        message: "Bạn có chắc muốn xóa phim này khỏi lịch sử xem?"
        confirmText: "Xóa"
        onConfirmed: page.model.remove(code)
    }
}
