import QtQuick

// A Material Design icon by its ligature name ("search", "logout", ...).
Text {
    textFormat: Text.PlainText
    property string name
    property real size: 24
    text: name
    font.family: Theme.iconFamily
    font.pixelSize: size
    color: Theme.text
    renderType: Text.NativeRendering
    Accessible.ignored: true
}
