import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Components
import Quillora.Account  // this module's own C++ types

// "Hồ Sơ Tu Luyện": the account as a character, opened from the account button.
Rectangle {
    id: page
    required property CharacterModel character
    signal back()
    color: Theme.background
    // Escape leaves the page, as it leaves every page laid over the main frame.
    Keys.onEscapePressed: page.back()
    Accessible.role: Accessible.Pane
    Accessible.name: "Hồ Sơ Tu Luyện"

    // Laid over the main frame: no click, hover or wheel reaches the frame underneath.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }

    Rectangle {
        id: bar
        width: parent.width
        height: 56
        color: Theme.surface
        z: 1
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            spacing: 8
            ActionButton {
                implicitWidth: 48
                implicitHeight: 48
                Accessible.name: "Quay lại"
                contentItem: Icon { name: "arrow_back"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                onClicked: page.back()
            }
            Text {
                textFormat: Text.PlainText
                text: "Hồ Sơ Tu Luyện"
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.bold: true
            }
            Item { Layout.fillWidth: true }
        }
    }

    Flickable {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: cards.implicitHeight + 32
        clip: true

        ColumnLayout {
            id: cards
            width: Math.min(600, page.width - 32)
            anchors.horizontalCenter: parent.horizontalCenter
            y: 16
            spacing: 16

            Card {
                Layout.fillWidth: true
                ColumnLayout {
                    width: parent.width
                    spacing: 12
                    RowLayout {
                        spacing: 16
                        Rectangle {
                            width: 64; height: 64; radius: 32
                            color: "#374151"
                            border.width: 2
                            border.color: page.character.classColour
                            Icon { anchors.centerIn: parent; name: "person"; size: 40 }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Text {
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                text: page.character.displayName
                                color: Theme.text
                                font.family: Theme.fontFamily
                                font.pixelSize: 20
                                font.bold: true
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                            }
                            Row {
                                spacing: 4
                                Icon { name: "email"; size: 14; color: Theme.grey }
                                Text {
                                    textFormat: Text.PlainText
                                    text: page.character.email
                                    color: Theme.grey
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 12
                                    font.italic: true
                                    maximumLineCount: 2
                                }
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: "Cấp " + page.character.level + " - " + page.character.classTag
                                color: Theme.lightGrey
                                font.family: Theme.fontFamily
                                font.pixelSize: 14
                            }
                            Rectangle {
                                implicitWidth: badge.implicitWidth + 16
                                implicitHeight: badge.implicitHeight + 8
                                radius: 6
                                color: Qt.rgba(page.character.classColour.r, page.character.classColour.g, page.character.classColour.b, 0.15)
                                border.color: Qt.rgba(page.character.classColour.r, page.character.classColour.g, page.character.classColour.b, 0.5)
                                Row {
                                    id: badge
                                    anchors.centerIn: parent
                                    spacing: 6
                                    Icon {
                                        name: page.character.classIcon === "vip" ? "workspace_premium" : "account_circle"
                                        size: 16
                                        color: page.character.classColour
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        text: page.character.classLabel
                                        color: page.character.classColour
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 13
                                        font.bold: true
                                    }
                                }
                            }
                        }
                    }
                    StatBar { Layout.fillWidth: true; label: "Máu"; value: page.character.hp; share: page.character.barShare(value, 100); barColor: Theme.red }
                    StatBar { Layout.fillWidth: true; label: "Mana"; value: page.character.mana; share: page.character.barShare(value, 100); barColor: "#1E88E5" }
                    StatBar { Layout.fillWidth: true; label: "Linh Khí (EXP)"; value: page.character.experience; share: page.character.barShare(value, 100); barColor: Theme.amber }
                }
            }

            Card {
                Layout.fillWidth: true
                heading: "Dữ Liệu Nhân Vật"
                ColumnLayout {
                    width: parent.width
                    Repeater {
                        model: [["HP Tối Đa", page.character.maxHp], ["Mana Tối Đa", page.character.maxMana],
                                ["Công", "???"], ["Thủ", "???"], ["Tốc Độ", "???"], ["Xuyên Giáp", "???"],
                                ["Bạo Kích", "???"]]
                        RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            Text { textFormat: Text.PlainText; text: modelData[0]; color: Theme.grey; font.family: Theme.fontFamily; font.pixelSize: 14 }
                            Item { Layout.fillWidth: true }
                            Text { textFormat: Text.PlainText; text: modelData[1]; color: Theme.text; font.family: Theme.fontFamily; font.pixelSize: 14; font.bold: true }
                        }
                    }
                }
            }

            Card {
                Layout.fillWidth: true
                heading: "Túi Trữ Vật (Tối đa 20 ô)"
                Grid {
                    id: bag
                    width: parent.width
                    columns: 5
                    spacing: 8
                    readonly property real slot: (width - 4 * spacing) / 5
                    Repeater {
                        model: 20
                        Rectangle {
                            required property int index
                            readonly property var item: index < page.character.items.length ? page.character.items[index] : null
                            width: bag.slot
                            height: bag.slot
                            radius: 6
                            color: "#111827"
                            border.width: item ? 2 : 1
                            border.color: item ? Theme.amber : "#4B5563"
                            Image {
                                visible: parent.item !== null
                                anchors.centerIn: parent
                                width: 32; height: 32
                                source: parent.item ? "qrc:/" + parent.item.icon : ""
                            }
                            Text {
                                textFormat: Text.PlainText
                                visible: parent.item !== null
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                anchors.margins: 4
                                text: parent.item ? "x" + parent.item.count : ""
                                color: Theme.text
                                font.pixelSize: 12
                                font.bold: true
                                style: Text.Outline
                                styleColor: "#000000"
                            }
                            HoverHandler { id: hover }
                            ToolTip.visible: item !== null && hover.hovered
                            ToolTip.text: item ? item.name + " (x" + item.count + ")" : ""
                        }
                    }
                }
            }
        }
    }

    component Card: Rectangle {
        id: card
        property string heading
        default property alias content: body.data
        implicitHeight: layout.implicitHeight + 32
        radius: 12
        color: Theme.surface
        ColumnLayout {
            id: layout
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12
            Text {
                textFormat: Text.PlainText
                visible: card.heading.length > 0
                text: card.heading
                color: Theme.amber
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.bold: true
            }
            Item {
                id: body
                Layout.fillWidth: true
                implicitHeight: childrenRect.height
            }
        }
    }

    component StatBar: ColumnLayout {
        id: stat
        property string label
        property real value
        property real share
        property color barColor
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            Text { textFormat: Text.PlainText; text: stat.label; color: Theme.text; font.family: Theme.fontFamily; font.pixelSize: 14; font.bold: true }
            Item { Layout.fillWidth: true }
            Text { textFormat: Text.PlainText; text: stat.value + " / 100"; color: Theme.lightGrey; font.family: Theme.fontFamily; font.pixelSize: 14 }
        }
        Rectangle {
            Layout.fillWidth: true
            height: 14
            radius: 7
            color: "#374151"
            Rectangle {
                width: parent.width * stat.share
                height: parent.height
                radius: 7
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Qt.darker(stat.barColor, 1.4) }
                    GradientStop { position: 1; color: stat.barColor }
                }
            }
        }
    }
}
