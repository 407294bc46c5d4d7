import QtQuick
import Quillora.Components

// The heading of a personal list page: bold white text above a short amber accent line.
Column {
    id: heading
    property string text
    spacing: 6
    Accessible.role: Accessible.Heading
    Accessible.name: text

    Text {
        textFormat: Text.PlainText
        text: heading.text
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: 22
        font.bold: true
        Accessible.ignored: true
    }
    Rectangle { width: 48; height: 3; radius: 1.5; color: Theme.amber }
}
