import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Title  // this module's own C++ types

// Usage hints and the account's daily free-view balance.
Rectangle {
    id: panel
    required property TitleScreenModel model
    property string supportChatUrl
    implicitHeight: content.height + 32
    radius: 12
    color: "#263238"
    border.color: "#37474F"
    Accessible.role: Accessible.Grouping
    Accessible.name: "Hướng dẫn"

    Column {
        id: content
        x: 16; y: 16
        width: parent.width - 32
        spacing: 6
        Hint { text: "• Chọn biểu tượng <font face='Material Icons'>audiotrack</font> và <font face='Material Icons'>subtitles</font> trong trình phát để thay đổi âm thanh (gốc/TM) và phụ đề." }
        Hint { text: "• Nhấn <font face='Material Icons' color='#E53935'>favorite</font> Phim yêu thích để nhận thông báo nếu có tập mới." }
        Hint { text: "• Nhấn phím <b><font color='#FFC107'>ESC</font></b> để thoát chế độ toàn màn hình." }
        Hint { text: "• Dùng phím mũi tên <b><font color='#FFC107'>←/→</font></b> để tua nhanh/chậm video." }
        Rectangle { width: parent.width; height: 1; color: "#37474F" }
        Text {
            text: "Thông tin tài khoản:"
            color: Theme.amber
            font.bold: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        StepSpinner {
            objectName: "balanceSpinner"
            visible: running
            running: panel.model.noticeLoading
            width: 20; height: 20
        }
        Text {
            leftPadding: 12
            visible: panel.model.vip
            text: "Tài khoản VIP: Không giới hạn lượt xem."
            color: Theme.amber
            font.bold: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            leftPadding: 12
            visible: !panel.model.vip && !panel.model.noticeLoading
            textFormat: Text.PlainText
            text: panel.model.viewsText
            color: panel.model.viewsExhausted ? Theme.red : Theme.lightGrey
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Row {
            leftPadding: 12
            Text { text: "Gia hạn VIP tại: "; color: Theme.lightGrey; anchors.verticalCenter: parent.verticalCenter }
            LinkButton {
                objectName: "renewalLink"
                text: panel.supportChatUrl
                fontSize: 14
                ink: "#64B5F6"
                onClicked: Qt.openUrlExternally(text)
            }
        }
        Rectangle { width: parent.width; height: 1; color: "#37474F"; visible: arlet.visible }
        Text { text: "Thông báo:"; color: Theme.text; visible: arlet.visible }
        Text {
            id: arlet
            width: parent.width
            visible: text.length > 0
            textFormat: Text.PlainText
            text: panel.model.title.arlet || ""
            color: Theme.red
            font.bold: true
            lineHeight: 1.5
            wrapMode: Text.WordWrap
        }
    }

    component Hint: Text {
        width: content.width
        textFormat: Text.RichText  // the icons are runs in the icon font
        wrapMode: Text.WordWrap
        color: Theme.lightGrey
        Accessible.role: Accessible.StaticText
        Accessible.name: text.replace(/<[^>]*>/g, "")
    }
}
