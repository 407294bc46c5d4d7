import QtQuick
import QtQuick.Controls
import Quillora.Components

// One watched title: its number, poster, title and progress line, and a delete button
// (the host confirms before removing). A tap anywhere else opens the title.
Item {
    id: row
    property var entry: ({})
    signal openRequested()
    signal removeRequested()
    readonly property bool hovered: body.hovered || remove.hovered
    implicitHeight: 60 + 16

    ActionButton {
        id: body
        anchors.fill: parent
        hoverEnabled: true
        text: row.entry.title
        Accessible.description: row.entry.progress
        onClicked: row.openRequested()
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        background: Rectangle {
            radius: 8
            color: row.hovered ? "#14FFFFFF" : "transparent"
            border.width: body.visualFocus ? 2 : 0
            border.color: Theme.amber
        }
        contentItem: Item {}
    }

    Row {
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 16
        spacing: 12

        Text {
            width: 40; height: 40
            textFormat: Text.PlainText
            text: row.entry.number
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: row.hovered ? Theme.amber : "#99FFFFFF"
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.italic: true
            font.weight: Font.Black
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }
        Rectangle {
            width: 100; height: 60
            radius: 6
            color: "#2A2A2A"
            clip: true
            anchors.verticalCenter: parent.verticalCenter
            PosterImage {
                anchors.fill: parent
                source: row.entry.poster
                errorSize: 22
            }
        }
        Column {
            width: parent.width - 40 - 100 - 48 - 3 * 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: row.entry.title
                color: row.hovered ? Theme.amber : Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.bold: true
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: row.entry.progress
                color: Theme.grey
                font.family: Theme.fontFamily
                font.pixelSize: 13
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
    }

    ActionButton {
        id: remove
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 48; implicitHeight: 48
        hoverEnabled: true
        text: "Xóa khỏi lịch sử"
        Accessible.description: row.entry.title
        ToolTip.visible: hovered
        ToolTip.text: text
        onClicked: row.removeRequested()
        contentItem: Icon {
            name: "delete"
            color: Theme.red
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: width / 2
            color: remove.hovered ? "#22FFFFFF" : "transparent"
            border.width: remove.visualFocus ? 2 : 0
            border.color: Theme.amber
        }
    }
}
