import QtQuick
import QtQuick.Controls

// A link shown as its own text (bold, underlined, pointer cursor): reached with Tab like any
// button, opened by a click, Enter, Return, Space or a screen reader's press. The user of it
// opens `text` in onClicked.
ActionButton {
    id: link
    property real fontSize: 13
    property color ink: "#81D4FA"
    hoverEnabled: true
    Accessible.role: Accessible.Link
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    contentItem: Text {
        textFormat: Text.PlainText
        text: link.text
        color: link.hovered || link.visualFocus ? Theme.amber : link.ink
        font.family: Theme.fontFamily
        font.pixelSize: link.fontSize
        font.bold: true
        font.underline: true
    }
    background: null
}
