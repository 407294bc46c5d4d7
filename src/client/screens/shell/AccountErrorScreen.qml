import QtQuick
import Quillora.Components

// The account could not be loaded; the only action is to sign out and try again.
BlockingScreen {
    id: screen
    signal signOutRequested()

    iconName: "error"
    iconColor: Theme.red
    title: "Xác thực thất bại"
    message: "Không thể tải thông tin tài khoản của bạn. Vui lòng kiểm tra kết nối mạng và thử lại. Nếu vấn đề tiếp diễn, hãy liên hệ hỗ trợ."

    Item { width: 1; height: 32 }
    FilledButton {
        anchors.horizontalCenter: parent.horizontalCenter
        iconName: "logout"
        text: "Đăng xuất và thử lại"
        fill: Theme.red
        ink: Theme.text
        onClicked: screen.signOutRequested()
    }
}
