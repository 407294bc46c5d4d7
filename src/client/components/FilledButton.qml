import QtQuick

// A button with an optional icon and a filled, rounded background.
ActionButton {
    id: button
    property string iconName
    property color fill: Theme.amber
    property color ink: "#000000"
    property real fontSize: 16
    property real radius: 8
    property bool busy: false

    implicitHeight: 48
    leftPadding: 24
    rightPadding: 24
    enabled: !busy

    background: Rectangle {
        radius: button.radius
        color: button.down ? Qt.darker(button.fill, 1.2) : button.hovered ? Qt.lighter(button.fill, 1.08) : button.fill
        opacity: button.enabled || button.busy ? 1 : 0.5
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.text
    }
    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 8
            visible: !button.busy
            Icon {
                visible: button.iconName.length > 0
                name: button.iconName
                size: button.fontSize + 4
                color: button.ink
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                text: button.text
                color: button.ink
                font.family: Theme.fontFamily
                font.pixelSize: button.fontSize
                font.bold: true
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        ProgressRing {
            anchors.centerIn: parent
            visible: button.busy
            width: 24
            height: 24
            thickness: 3
            color: button.ink
        }
    }
}
