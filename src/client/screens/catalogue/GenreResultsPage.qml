import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// The titles of one genre, pushed from a genre chip of the title screen, with a back
// button (and Escape) to return to it.
Rectangle {
    id: page
    required property string genre
    property string userId
    // row: a card row, which holds only what cards show; the title screen opens by its code.
    signal openTitle(var row)
    signal notice(string text, int milliseconds, string kind)
    signal closed()
    color: Theme.background
    Accessible.role: Accessible.Pane
    Accessible.name: genre
    Keys.onEscapePressed: page.closed()

    Rectangle {
        id: bar
        width: parent.width
        height: 56
        color: Theme.topBar
        ActionButton {
            id: back
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 44
            implicitHeight: 44
            Accessible.name: "Quay lại"
            ToolTip.visible: hovered
            ToolTip.text: "Quay lại"
            onClicked: page.closed()
            contentItem: Icon { name: "arrow_back"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
            background: Rectangle {
                radius: width / 2
                color: back.hovered ? "#22FFFFFF" : "transparent"
                border.width: back.visualFocus ? 2 : 0
                border.color: Theme.amber
            }
        }
        Text {
            textFormat: Text.PlainText
            anchors.left: back.right
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: page.genre
            color: Theme.amber
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.bold: true
        }
    }
    SearchResultsScreen {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        query: page.genre
        field: "genres"
        userId: page.userId
        onOpenTitle: function (row) { page.openTitle(row) }
        onNotice: function (text, milliseconds, kind) { page.notice(text, milliseconds, kind) }
    }
}
