import QtQuick
import QtQuick.Controls
import Quillora.Components

// Free accounts are closed out in the evening (UTC+7); a VIP account gets in.
BlockingScreen {
    id: screen
    property string supportChatUrl
    signal signOutRequested()

    iconName: "nights_stay"
    iconSize: 70
    title: "Thông Báo Hệ Thống"
    titleColor: Theme.amber
    titleSize: 20

    Item { width: 1; height: 16 }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: "Để tối ưu đường truyền ban đêm, hệ thống tạm đóng từ 18h đến 24h đối với user free."
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: 15
        lineHeight: 1.5
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    Item { width: 1; height: 8 }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: "Dự kiến sẽ fix trong vài tuần tới."
        color: Theme.grey
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.italic: true
        horizontalAlignment: Text.AlignHCenter
    }
    Item { width: 1; height: 24 }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: "Các bạn có thể ủng hộ VIP qua tele:"
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
    }
    ActionButton {
        id: link
        anchors.horizontalCenter: parent.horizontalCenter
        Accessible.name: screen.supportChatUrl
        contentItem: Text {
            textFormat: Text.PlainText
            text: screen.supportChatUrl
            color: Theme.amber
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.underline: true
        }
        onClicked: Qt.openUrlExternally(screen.supportChatUrl)
    }
    Item { width: 1; height: 32 }
    FilledButton {
        anchors.horizontalCenter: parent.horizontalCenter
        iconName: "workspace_premium"
        text: "Đổi tài khoản VIP"
        fill: Theme.surface
        ink: Theme.red
        radius: 8
        onClicked: screen.signOutRequested()
    }
}
