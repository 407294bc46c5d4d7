import QtQuick
import Quillora.Components

// The shop tab: not open yet.
Item {
    Column {
        anchors.centerIn: parent
        spacing: 0
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "storefront"
            size: 100
            color: Theme.amber
        }
        Item { width: 1; height: 20 }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Thương Các"
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.bold: true
        }
        Item { width: 1; height: 10 }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Nơi trao đổi kỳ trân dị bảo.\nSắp khai trương!"
            color: Theme.lightGrey
            font.family: Theme.fontFamily
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
