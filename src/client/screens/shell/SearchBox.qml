import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Shell  // this module's own C++ types

// The search box of the top bar. Its text is the frame's, shared by the boxes of normal and
// search mode; Enter submits it, the cross leaves search mode. The frame decides.
TextField {
    id: box
    required property MainScaffold scaffold
    text: scaffold.searchText
    onTextEdited: scaffold.editSearchText(text)
    onAccepted: {
        scaffold.submitSearch(text)
        focus = false
    }
    implicitHeight: 38
    leftPadding: 36
    rightPadding: clear.visible ? 32 : 12
    placeholderText: "Tìm kiếm phim..."
    placeholderTextColor: Theme.grey
    color: Theme.text
    font.family: Theme.fontFamily
    font.pixelSize: 14
    selectByMouse: true
    Accessible.name: "Tìm kiếm phim"
    background: Rectangle { radius: 8; color: Theme.field }

    Icon {
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        name: "search"
        size: 20
        color: Theme.grey
    }
    ActionButton {
        id: clear
        visible: box.text.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 24; height: 24
        Accessible.name: "Xóa"
        contentItem: Icon { name: "close"; size: 16; color: Theme.grey; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
        onClicked: {
            box.scaffold.leaveSearch()
            box.focus = false
        }
    }
}
