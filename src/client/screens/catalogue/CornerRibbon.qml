import QtQuick
import Quillora.Components

// A ribbon hanging from a card's top-right corner: one or two centred lines, only the lower
// corners rounded. A pulsing ribbon fades in and out continuously (800 ms each way).
Item {
    id: ribbon
    property string line1
    property string line2
    property color ink: "white"
    property color fill: "#C62828"
    property bool pulsing: false
    implicitWidth: 44
    implicitHeight: column.implicitHeight + 8
    Accessible.role: Accessible.StaticText
    Accessible.name: line2.length > 0 ? line1 + " " + line2 : line1

    Rectangle {
        anchors.fill: parent
        color: ribbon.fill
        radius: 6
        // Square upper corners.
        Rectangle { width: parent.width; height: parent.radius; color: parent.color }
    }
    Column {
        id: column
        anchors.centerIn: parent
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: ribbon.line1
            color: ribbon.ink
            font.family: Theme.fontFamily
            font.pixelSize: 10
            font.bold: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: ribbon.line2.length > 0
            textFormat: Text.PlainText
            text: ribbon.line2
            color: ribbon.ink
            font.family: Theme.fontFamily
            font.pixelSize: 10
            font.bold: true
        }
    }
    // Pulses only while on screen: a hidden page that keeps animating makes every frame of
    // the page above it wait for its repaint. Stopped, it is fully drawn again.
    SequentialAnimation on opacity {
        running: ribbon.pulsing && ribbon.visible
        loops: Animation.Infinite
        onStopped: ribbon.opacity = 1
        NumberAnimation { from: 1; to: 0.4; duration: 800 }
        NumberAnimation { from: 0.4; to: 1; duration: 800 }
    }
}
