import QtQuick
import QtQuick.Controls
import Quillora.Components

// A dialog of the player: a title, its content, closed by a tap outside or Escape.
Dialog {
    id: dialog
    modal: true
    anchors.centerIn: Overlay.overlay
    padding: 12
    topPadding: 4
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: "#1F2937"; radius: 12; border.color: "#33FFFFFF" }
    header: Text {
        textFormat: Text.PlainText
        text: dialog.title
        padding: 20
        bottomPadding: 8
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: 18
        font.bold: true
    }

    // One choosable row: an optional leading icon, the text, a check mark when current.
    component Choice: ActionButton {
        id: row
        property string leading
        property bool current: false
        property bool dimmed: false
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitHeight: 48
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.checkable: true
        Accessible.checked: current
        background: Rectangle {
            radius: 8
            color: row.current ? "#33E91E63" : row.hovered ? "#1AFFFFFF" : "transparent"
            border.width: row.visualFocus ? 2 : 0
            border.color: Theme.amber
        }
        contentItem: Item {
            Icon {
                id: leadingIcon
                visible: row.leading.length > 0
                anchors.verticalCenter: parent.verticalCenter
                x: 12
                name: row.leading
                size: 20
                color: row.current ? Theme.primary : Theme.grey
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                x: row.leading.length > 0 ? 44 : 16
                width: parent.width - x - 44
                textFormat: Text.PlainText
                text: row.text
                elide: Text.ElideRight
                color: row.dimmed ? Theme.faintGrey : Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.bold: row.current
            }
            Icon {
                visible: row.current
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                anchors.rightMargin: 12
                name: "check"
                size: 20
                color: Theme.primary
            }
        }
    }
}
