import QtQuick
import Quillora

// The gates before the account switch; while they run, the loading view.
Item {
    id: gate

    Column {
        anchors.centerIn: parent
        spacing: 20

        ProgressRing {
            anchors.horizontalCenter: parent.horizontalCenter
            color: Theme.amber
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Đang xác thực hệ thống..."
            color: Theme.lightGrey
            font.family: Theme.fontFamily
            font.pixelSize: 16
        }
    }
}
