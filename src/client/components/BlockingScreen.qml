import QtQuick
import QtQuick.Controls

// A screen that replaces the whole window: an icon, a title, a message and an optional
// action, centred on the dark background.
Rectangle {
    id: screen
    property string iconName
    property color iconColor: Theme.amber
    property real iconSize: 80
    property real iconGap: 24
    property string title
    property color titleColor: Theme.text
    property real titleSize: 24
    property real titleGap: 16
    property string message
    property real messageSize: 16
    default property alias extra: extraColumn.data

    color: Theme.background
    Accessible.role: Accessible.Pane
    Accessible.name: title

    Flickable {
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight + 64)
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: Math.min(parent.width - 64, 560)
            anchors.centerIn: parent
            spacing: 0

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: screen.iconName
                size: screen.iconSize
                color: screen.iconColor
            }
            Item { width: 1; height: screen.iconGap }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: screen.title
                color: screen.titleColor
                font.family: Theme.fontFamily
                font.pixelSize: screen.titleSize
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: screen.titleGap; visible: screen.message.length > 0 }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                visible: screen.message.length > 0
                text: screen.message
                color: Theme.lightGrey
                font.family: Theme.fontFamily
                font.pixelSize: screen.messageSize
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Column {
                id: extraColumn
                width: parent.width
            }
        }
    }
}
