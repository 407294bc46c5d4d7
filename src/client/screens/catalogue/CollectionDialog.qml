import QtQuick
import QtQuick.Controls
import Quillora.Components

// The titles of one collection in a dark dialog: header with icon, title, count and close
// button, then a four-column grid of title cards.
Dialog {
    id: dialog
    property var items: []
    property string userId
    signal openTitle(var row)

    modal: true
    // The keyboard is the dialog's while it is open: Escape closes it, Tab walks its cards.
    focus: true
    width: 900
    height: 600
    anchors.centerIn: Overlay.overlay
    padding: 16
    background: Rectangle { color: "#1E1E1E"; radius: 12; border.color: "#33FFFFFF" }
    header: null

    contentItem: Column {
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title
        Row {
            width: parent.width
            spacing: 10
            Icon { name: "folder"; color: Theme.amber; anchors.verticalCenter: parent.verticalCenter }
            Text {
                width: parent.width - 200
                textFormat: Text.PlainText
                text: dialog.title
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
            Chip {
                text: dialog.items.length + " phần"
                fill: Theme.amber
                ink: "black"
                anchors.verticalCenter: parent.verticalCenter
            }
            RoundButton {
                id: closeButton
                width: 36; height: 36
                Accessible.name: "Đóng"
                Accessible.role: Accessible.Button
                Accessible.onPressAction: dialog.close()
                ToolTip.visible: hovered
                ToolTip.text: "Đóng"
                onClicked: dialog.close()
                contentItem: Icon { name: "close"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                background: Rectangle { radius: 18; color: closeButton.hovered ? "#33FFFFFF" : "transparent" }
            }
        }
        Rectangle { width: parent.width; height: 1; color: "#33FFFFFF" }
        GridView {
            id: grid
            width: parent.width
            height: dialog.availableHeight - 70
            clip: true
            cellWidth: width / 4
            cellHeight: 300 + 16
            model: dialog.items
            Accessible.role: Accessible.List
            Accessible.name: dialog.title
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                required property var modelData
                width: grid.cellWidth
                height: grid.cellHeight
                TitleCard {
                    width: parent.width - 16
                    height: 300
                    row: parent.modelData
                    userId: dialog.userId
                    onOpenTitle: function (row) { dialog.openTitle(row) }
                }
            }
        }
    }
}
