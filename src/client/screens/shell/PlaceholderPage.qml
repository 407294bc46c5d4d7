import QtQuick
import Quillora.Components

// A page whose screen is not built yet.
Item {
    property string title
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: parent.title
        color: Theme.faintGrey
        font.family: Theme.fontFamily
        font.pixelSize: 20
    }
}
