import QtQuick
import Quillora.Components

// A small badge: bold text on a fill or a two-colour gradient, with an optional border.
Rectangle {
    id: chip
    property alias text: label.text
    property color ink: "white"
    property color fill: "transparent"
    property color gradientFrom: "transparent"
    property color gradientTo: "transparent"
    property bool gradientFill: false
    property real fontSize: 10
    property int maximumLineCount: 1
    property real maximumWidth: 1000

    implicitWidth: Math.min(label.implicitWidth, maximumWidth - 12) + 12
    implicitHeight: label.implicitHeight + 4
    width: implicitWidth
    height: implicitHeight
    radius: 4
    color: fill
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        visible: chip.gradientFill
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: chip.gradientFrom }
            GradientStop { position: 1; color: chip.gradientTo }
        }
    }
    Text {
        id: label
        textFormat: Text.PlainText
        x: 6
        y: 2
        width: chip.width - 12
        color: chip.ink
        font.family: Theme.fontFamily
        font.pixelSize: chip.fontSize
        font.bold: true
        wrapMode: Text.Wrap
        maximumLineCount: chip.maximumLineCount
        elide: Text.ElideRight
    }
}
