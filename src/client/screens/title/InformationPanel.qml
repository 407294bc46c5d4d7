import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Components
import Quillora.Title  // this module's own C++ types

// Poster, names, chips, genres, the format panel and the description of the title.
Rectangle {
    id: panel
    required property TitleScreenModel model
    readonly property var title: model.title
    signal genreRequested(string genre)
    implicitHeight: content.height + 40
    radius: 12
    color: Theme.surface
    Accessible.role: Accessible.Grouping
    Accessible.name: "Thông tin phim"

    Column {
        id: content
        x: 20; y: 20
        width: parent.width - 40
        spacing: 12

        Image {
            width: 180; height: 270
            anchors.horizontalCenter: parent.horizontalCenter
            source: panel.title.thumbnail_2 || panel.title.thumbnail_1 || ""
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: panel.title.name_vi || "Unknown Title"
            color: Theme.text
            font.bold: true
            font.pixelSize: 20
        }
        Text {
            width: parent.width
            visible: text.length > 0
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: panel.title.name_en || ""
            color: Theme.amber
            font.italic: true
        }
        Flow {
            width: parent.width
            spacing: 8
            Chip { text: panel.title.year ? String(panel.title.year) : "N/A" }
            Chip { text: panel.model.progressChip; visible: text.length > 0 }
            Chip {
                text: panel.title.status || "Unknown"
                bold: true
                fill: panel.model.statusKind === "green" ? Theme.green : panel.model.statusKind === "red" ? Theme.red : "#4B5563"
            }
            Chip { text: panel.model.seasonChip }
        }
        Flow {
            width: parent.width
            spacing: 6
            Text { text: "Thể loại:"; color: Theme.lightGrey; height: 28; verticalAlignment: Text.AlignVCenter }
            Text { visible: panel.model.genres.length === 0; text: "N/A"; color: Theme.lightGrey; height: 28; verticalAlignment: Text.AlignVCenter }
            Repeater {
                model: panel.model.genres
                ActionButton {
                    id: genre
                    required property string modelData
                    implicitHeight: 28
                    implicitWidth: genreText.implicitWidth + 16
                    Accessible.name: "Thể loại " + modelData
                    onClicked: panel.genreRequested(modelData)
                    background: Rectangle {
                        radius: 14
                        color: genre.hovered ? "#4B5563" : "#374151"
                        border.width: genre.visualFocus ? 2 : 0
                        border.color: Theme.amber
                    }
                    contentItem: Text { id: genreText; textFormat: Text.PlainText; text: genre.modelData; color: Theme.text; font.pixelSize: 12; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: "#374151" }
        Heading { text: "Định dạng & Chất lượng"; color: Theme.amber; font.weight: Font.Light; font.pixelSize: 16 }
        Rectangle { width: 40; height: 3; color: Theme.amber }
        Flow {
            width: parent.width
            spacing: 8
            Image {
                objectName: "codecImage"
                source: "qrc:/assets/images/codec.png"
                height: 48
                width: 48
                fillMode: Image.PreserveAspectFit
                Accessible.ignored: true
            }
            Repeater {
                model: panel.model.formatChips
                Chip {
                    required property var modelData
                    text: modelData.text
                    bold: modelData.kind !== "format"
                    fill: modelData.kind === "eac3" ? "#FFFFFF" : modelData.kind === "red" ? Theme.red
                        : modelData.kind === "yellow" ? "#FFEB3B" : "#374151"
                    ink: modelData.kind === "eac3" ? "#000000" : modelData.kind === "red" ? "#FFEB3B"
                       : modelData.kind === "yellow" ? "#1B5E20" : Theme.text
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: "#374151" }
        Heading { text: "Giới thiệu"; color: Theme.text; font.bold: true }
        Text {
            width: parent.width
            wrapMode: Text.WordWrap
            lineHeight: 1.6
            textFormat: Text.PlainText
            text: panel.title.description || "Không có mô tả."
            color: Theme.lightGrey
        }
    }

    // A panel heading, announced as one by screen readers.
    component Heading: Text {
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    component Chip: Rectangle {
        property alias text: label.text
        property bool bold: false
        property color fill: "#374151"
        property color ink: Theme.text
        implicitWidth: label.implicitWidth + 16
        implicitHeight: 26
        radius: 13
        color: fill
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Text { id: label; textFormat: Text.PlainText; anchors.centerIn: parent; color: parent.ink; font.bold: parent.bold; font.pixelSize: 12 }
    }
}
