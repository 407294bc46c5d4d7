import QtQuick
import QtQuick.Controls
import Quillora.Components

// One episode tile, coloured by its first mark: current, locked, last watched, watched.
ActionButton {
    id: button
    property var episode
    readonly property bool current: episode.current
    readonly property bool locked: episode.locked
    readonly property bool lastWatched: episode.lastWatched
    readonly property bool watched: episode.watched

    Accessible.name: episode.text
    Accessible.description: episode.stateText
    Accessible.checkable: true
    Accessible.checked: current

    background: Rectangle {
        radius: 8
        color: button.current ? Theme.amber : button.locked ? Qt.rgba(0.9, 0.22, 0.21, 0.15)
             : button.lastWatched ? "#1E3A8A" : button.watched ? Qt.rgba(0, 0, 0, 0.4) : "#374151"
        border.width: button.visualFocus ? 3 : (button.current || button.locked || button.lastWatched || button.watched ? 1 : 0)
        border.color: button.visualFocus ? Theme.text : button.current ? Theme.orange : button.locked ? Theme.red
                    : button.lastWatched ? "#3B82F6" : Theme.grey
        Behavior on color { ColorAnimation { duration: 200 } }
    }
    contentItem: Row {
        spacing: 4
        Item { width: Math.max(0, (button.width - label.implicitWidth - icons.width - 4) / 2 - 8); height: 1 }
        Row {
            id: icons
            anchors.verticalCenter: parent.verticalCenter
            Icon { visible: button.current; name: "equalizer"; size: 16; color: "#000000" }
            Icon { visible: button.locked; name: "lock"; size: 16; color: Theme.red }
            Icon { visible: !button.current && !button.locked && button.lastWatched; name: "history"; size: 16 }
            Icon { visible: !button.current && !button.locked && !button.lastWatched && button.watched; name: "check"; size: 16; color: Theme.grey }
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: button.episode.text
            font.bold: button.current || button.locked
            color: button.current ? "#000000" : button.locked ? Theme.red : button.watched ? Theme.grey : Theme.text
            elide: Text.ElideRight
        }
    }
}
