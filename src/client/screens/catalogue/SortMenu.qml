import QtQuick
import QtQuick.Controls
import Quillora.Components

// The drop-down of a "Sắp xếp" button: one choice per order, the current one bold amber and
// checked. Each choice is a button a screen reader can press (menu items offer it no press
// action); Up and Down move between them, Escape or a tap outside closes.
Popup {
    id: menu
    // {key, label} per order, in the order shown.
    property var options: []
    property string current
    signal chosen(string key)

    y: parent ? parent.height + 4 : 0
    x: parent ? parent.width - width : 0
    padding: 6
    focus: true
    onOpened: if (choices.count > 0) choices.itemAt(0).forceActiveFocus()
    background: Rectangle { color: "#2D3135"; radius: 8; border.color: "#33FFFFFF" }
    contentItem: Column {
        id: column
        Accessible.role: Accessible.PopupMenu
        Accessible.name: "Sắp xếp"
        Repeater {
            id: choices
            model: menu.options
            ActionButton {
                id: option
                required property var modelData
                readonly property bool current: modelData.key === menu.current
                width: 180
                implicitHeight: 40
                leftPadding: 12
                text: modelData.label
                Accessible.checkable: true
                Accessible.checked: current
                Keys.onDownPressed: nextItemInFocusChain().forceActiveFocus()
                Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus()
                onClicked: {
                    menu.close()
                    menu.chosen(modelData.key)
                }
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: option.text
                    color: option.current ? Theme.amber : Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.bold: option.current
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 6
                    color: option.hovered || option.activeFocus ? "#374151" : "transparent"
                }
            }
        }
    }
}
