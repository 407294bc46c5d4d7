import QtQuick

// An amber progress ring on the dark background, with an optional line of text below it.
Rectangle {
    id: view
    property string text
    color: Theme.background
    Accessible.role: Accessible.ProgressBar
    Accessible.name: text.length > 0 ? text : "Đang tải"

    Column {
        anchors.centerIn: parent
        spacing: 20
        ProgressRing {
            anchors.horizontalCenter: parent.horizontalCenter
            color: Theme.amber
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.text.length > 0
            text: view.text
            color: Theme.lightGrey
            font.family: Theme.fontFamily
            font.pixelSize: 16
        }
    }
}
