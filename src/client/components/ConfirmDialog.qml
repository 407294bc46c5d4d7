import QtQuick
import QtQuick.Controls

// A confirmation: title "Xác nhận", the question, "Hủy" (closes) and the confirming button
// (closes, then reports `confirmed`).
Dialog {
    id: dialog
    property string message
    property string confirmText: "Đồng ý"
    property color confirmFill: Theme.red
    signal confirmed()

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(440, parent ? parent.width - 64 : 440)
    title: "Xác nhận"
    background: Rectangle { color: Theme.surface; radius: 12 }
    header: Text {
        textFormat: Text.PlainText
        text: dialog.title
        padding: 20
        bottomPadding: 0
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: 18
        font.bold: true
    }
    contentItem: Text {
        textFormat: Text.PlainText
        text: dialog.message
        wrapMode: Text.Wrap
        color: Theme.lightGrey
        font.family: Theme.fontFamily
        font.pixelSize: 14
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    footer: Item {
        implicitHeight: buttons.implicitHeight + 32
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            FilledButton {
                text: "Hủy"
                fill: "#4B5563"
                ink: Theme.text
                fontSize: 14
                implicitHeight: 40
                onClicked: dialog.close()
            }
            FilledButton {
                text: dialog.confirmText
                fill: dialog.confirmFill
                ink: Theme.text
                fontSize: 14
                implicitHeight: 40
                onClicked: {
                    dialog.close()
                    dialog.confirmed()
                }
            }
        }
    }
}
