import QtQuick
import QtQuick.Controls
import Quillora

ApplicationWindow {
    id: root
    title: "Quillora"
    visible: false
    minimumWidth: 1024
    minimumHeight: 768
    color: Theme.background
    font.family: Theme.fontFamily
    palette.window: Theme.background
    palette.windowText: Theme.text
    palette.highlight: Theme.primary
    palette.button: Theme.primary
    palette.buttonText: Theme.text

    RootGate {
        anchors.fill: parent
    }
}
