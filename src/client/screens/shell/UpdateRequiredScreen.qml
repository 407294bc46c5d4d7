import QtQuick
import Quillora.Components

// This client version is no longer allowed; the only way on is the download.
BlockingScreen {
    id: screen
    property string downloadUrl
    signal noticeRequested(string text)

    iconName: "system_update"
    title: "Yêu Cầu Cập Nhật"
    message: "Phiên bản bạn đang dùng đã lỗi thời. Vui lòng cập nhật ứng dụng để tiếp tục sử dụng các tính năng mới nhất và sửa lỗi."

    Item { width: 1; height: 32 }
    FilledButton {
        anchors.horizontalCenter: parent.horizontalCenter
        iconName: "download"
        text: "TẢI BẢN CẬP NHẬT"
        onClicked: {
            if (screen.downloadUrl.length === 0) {
                screen.noticeRequested("Không tìm thấy đường dẫn tải về.")
            } else if (!Qt.openUrlExternally(screen.downloadUrl)) {
                console.warn("Không thể mở liên kết: " + screen.downloadUrl)
                screen.noticeRequested("Không tìm thấy đường dẫn tải về.")
            }
        }
    }
}
