import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// What the quality ribbons mean, the renewal and support-chat links, and the note.
Rectangle {
    id: panel
    implicitHeight: column.implicitHeight + 32
    color: "#263238"
    border.color: "#455A64"
    border.width: 1
    radius: 10
    Accessible.role: Accessible.Grouping
    Accessible.name: "Chú thích"

    Column {
        id: column
        x: 16; y: 16
        width: parent.width - 32
        spacing: 10
        LegendLine {
            chipText: "HQ"; chipFill: "#C62828"; chipInk: "white"
            text: "Phim chuẩn 4K HQ 10 bit , đã kiểm tra nguồn và sub"
        }
        LegendLine {
            chipText: "Remake"; chipFill: "#2E7D32"; chipInk: "#EABB7A"
            text: "Phim đang trong giai đoạn làm lại sub và update nguồn HQ. Cập nhật hàng ngày tại group telegram"
        }
        Rectangle { width: parent.width; height: 1; color: "#455A64" }
        LinkLine { lead: "Gia hạn VIP tại : "; link: ExternalLinks.renewal }
        LinkLine { lead: "Group telegram thảo luận, yêu cầu phim, báo lỗi app : "; link: ExternalLinks.supportChat }
        Text {
            width: parent.width
            text: "( Facebook bị khoá tạm ngưng vô thời hạn )"
            color: Theme.lightGrey
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.italic: true
            wrapMode: Text.Wrap
        }
    }

    component LegendLine: Row {
        id: line
        property alias chipText: chip.text
        property alias chipFill: chip.fill
        property alias chipInk: chip.ink
        property alias text: label.text
        width: parent.width
        spacing: 10
        Item {
            width: 60
            height: label.height
            Chip { id: chip; anchors.verticalCenter: parent.verticalCenter }
        }
        Text {
            id: label
            textFormat: Text.PlainText
            width: line.width - 70
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }

    component LinkLine: Flow {
        id: linkLine
        property string lead
        property string link
        width: parent.width
        spacing: 4
        Text {
            textFormat: Text.PlainText
            text: linkLine.lead
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        LinkButton {
            text: linkLine.link
            onClicked: ExternalLinks.open(linkLine.link)
        }
        Icon {
            id: linkIcon
            name: "open_in_new"
            size: 16
            color: Theme.amber
            // Pulses only while on screen, as the cards' ribbons do.
            SequentialAnimation on opacity {
                running: linkIcon.visible
                loops: Animation.Infinite
                onStopped: linkIcon.opacity = 1
                NumberAnimation { from: 1; to: 0.3; duration: 800 }
                NumberAnimation { from: 0.3; to: 1; duration: 800 }
            }
        }
    }
}
