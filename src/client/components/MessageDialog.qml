import QtQuick
import QtQuick.Controls

// The message dialog: "Thông báo", or "Lỗi" for errors, the message and one button
// ("OK" unless told otherwise).
Dialog {
    id: dialog
    property bool isError: false
    property string message
    property string buttonText: "OK"
    function showMessage(text, error) {
        message = text
        isError = error === true
        open()
    }

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(420, parent ? parent.width - 64 : 420)
    title: isError ? "Lỗi" : "Thông báo"
    footer: DialogButtonBox {
        background: null
        FilledButton {
            text: dialog.buttonText
            fontSize: 14
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    background: Rectangle { objectName: "messageBackground"; color: Theme.dialog; radius: 12 }
    header: Text {
        textFormat: Text.PlainText
        text: dialog.title
        padding: 20
        bottomPadding: 0
        color: dialog.isError ? Theme.red : Theme.text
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
    }
}
