import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Components

// A labelled text field with an icon and its validation message underneath.
ColumnLayout {
    id: field
    property alias text: input.text
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property string label
    property string iconName
    property string error
    signal accepted()
    spacing: 4

    function forceActiveFocus() { input.forceActiveFocus() }

    TextField {
        id: input
        Layout.fillWidth: true
        leftPadding: 44
        placeholderText: field.label
        placeholderTextColor: Theme.grey
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: 15
        selectByMouse: true
        Accessible.name: field.label
        Accessible.description: field.label
        background: Rectangle {
            radius: 8
            color: Theme.field
            border.width: input.activeFocus ? 2 : 1
            border.color: field.error.length > 0 ? Theme.red : input.activeFocus ? Theme.amber : "#3A3F44"
        }
        Icon {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: field.iconName
            size: 20
            color: Theme.grey
        }
        onAccepted: field.accepted()
    }
    Text {
        textFormat: Text.PlainText
        visible: field.error.length > 0
        text: field.error
        color: Theme.red
        font.family: Theme.fontFamily
        font.pixelSize: 12
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
}
