import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// The floating "Chat - Hỗ trợ" and "Về đầu trang" buttons at the bottom right of a
// scrolling page; the latter scrolls `flickable` back to its top.
Item {
    id: frame
    required property Flickable flickable
    anchors.fill: parent

    NumberAnimation {
        id: toTop
        target: frame.flickable
        property: "contentY"
        to: frame.flickable.originY
        duration: 500
        easing.type: Easing.InOutQuad
    }

    RoundButton {
        id: backToTop
        objectName: "backToTop"
        readonly property bool shown: CatalogueRules.showsBackToTop(frame.flickable.contentY - frame.flickable.originY)
        anchors.right: parent.right
        anchors.rightMargin: 24 + (56 - width) / 2
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 96
        width: 40; height: 40
        opacity: shown ? 1 : 0
        enabled: shown
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: "Về đầu trang"
        Accessible.onPressAction: if (shown) toTop.restart()
        ToolTip.visible: hovered
        ToolTip.text: "Về đầu trang"
        onClicked: toTop.restart()
        Keys.onReturnPressed: toTop.restart()
        Keys.onEnterPressed: toTop.restart()
        background: Rectangle { radius: 20; color: backToTop.hovered ? "#607D8B" : "#546E7A"; border.width: backToTop.visualFocus ? 2 : 0; border.color: Theme.amber }
        contentItem: Icon { name: "arrow_upward"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
    }

    RoundButton {
        id: chat
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: 56; height: 56
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: "Chat - Hỗ trợ"
        Accessible.onPressAction: ExternalLinks.open(ExternalLinks.supportChat)
        ToolTip.visible: hovered
        ToolTip.text: "Chat - Hỗ trợ"
        onClicked: ExternalLinks.open(ExternalLinks.supportChat)
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        background: Rectangle { radius: 28; color: chat.hovered ? "#B3E5FC" : "#81D4FA"; border.width: chat.visualFocus ? 2 : 0; border.color: Theme.amber }
        contentItem: Icon { name: "chat"; size: 28; color: "#01579B"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
    }
}
