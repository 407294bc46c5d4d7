import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Components

// Registration refused: this device already holds two accounts.
Dialog {
    id: dialog
    property string supportChatUrl
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(460, (parent ? parent.width : 460) - 48)
    background: Rectangle { color: Theme.surface; radius: 12 }

    header: Row {
        padding: 20
        spacing: 12
        Icon { name: "warning"; color: Theme.red; size: 26; anchors.verticalCenter: parent.verticalCenter }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: "Giới hạn thiết bị"
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.bold: true
        }
    }
    contentItem: ColumnLayout {
        spacing: 24
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: "Thiết bị của bạn đã đạt giới hạn đăng ký tài khoản (Tối đa 2 tài khoản/thiết bị).\n\n"
                  + "Nếu bạn thấy có sai lầm, vui lòng nhắn tin qua tele : " + dialog.supportChatUrl
                  + " để admin có thể hỗ trợ tạo tài khoản hoặc ủng hộ VIP. Xin lỗi vì sự bất tiện này!"
            color: Theme.lightGrey
            font.family: Theme.fontFamily
            font.pixelSize: 14
            lineHeight: 1.5
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        Wordmark {
            Layout.alignment: Qt.AlignHCenter
            fontSize: 22
            imageHeight: 40
        }
    }
    footer: DialogButtonBox {
        background: null
        FilledButton {
            text: "Đóng"
            fontSize: 14
            fill: Theme.surface
            ink: Theme.grey
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        FilledButton {
            text: "Admin / Mua VIP"
            iconName: "support_agent"
            fontSize: 14
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: Qt.openUrlExternally(supportChatUrl)
}
