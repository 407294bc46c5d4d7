import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Components
import Quillora.Title  // this module's own C++ types

// The episode panel: season chooser, version tabs and the episode grid of the chosen tab.
// The model decides every text, order and mark; this file draws them and forwards taps.
Column {
    id: panel
    required property EpisodePanelModel model
    spacing: 0
    Accessible.role: Accessible.Grouping
    Accessible.name: "Danh sách tập"

    onWidthChanged: model.availableWidth = width

    RowLayout {
        width: parent.width
        height: 48
        spacing: 8

        ActionButton {
            id: seasonPill
            objectName: "seasonPill"
            Layout.maximumWidth: 340
            implicitHeight: 36
            implicitWidth: seasonRow.implicitWidth + 24
            opacity: panel.model.seasonChooserEnabled ? 1 : 0.5
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: "Chọn phần: " + panel.model.seasonLabel
            Accessible.description: panel.model.seasonTooltip
            ToolTip.visible: hovered
            ToolTip.text: panel.model.seasonTooltip
            onClicked: if (panel.model.seasonChooserEnabled) seasonMenu.open()
            background: Rectangle {
                radius: 18
                color: "#374151"
                border.width: seasonPill.visualFocus ? 2 : 0
                border.color: Theme.amber
            }
            contentItem: Row {
                id: seasonRow
                spacing: 6
                leftPadding: 12
                Icon { name: "video_library"; size: 18; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    text: panel.model.seasonLabel
                    width: Math.min(implicitWidth, 300)
                    elide: Text.ElideRight
                    font.bold: true
                    color: Theme.text
                    anchors.verticalCenter: parent.verticalCenter
                }
                Icon { name: "arrow_drop_down"; anchors.verticalCenter: parent.verticalCenter }
            }
            Menu {
                id: seasonMenu
                objectName: "seasonMenu"
                y: 40
                Repeater {
                    model: panel.model.seasons
                    MenuItem {
                        id: seasonItem
                        required property var modelData
                        required property int index
                        height: 40
                        text: modelData.label
                        contentItem: Text {
                            textFormat: Text.PlainText
                            leftPadding: seasonItem.indicator.width + seasonItem.spacing
                            text: seasonItem.text
                            font: seasonItem.font
                            color: seasonItem.palette.windowText
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                        }
                        checkable: true
                        checked: modelData.current
                        font.bold: modelData.current
                        Accessible.name: modelData.label
                        onTriggered: panel.model.chooseSeason(index)
                    }
                }
            }
        }

        Rectangle { width: 1; height: 24; color: Theme.faintGrey }

        TabBar {
            id: tabs
            Layout.fillWidth: true
            background: null
            // The model holds the choice. Rebuilding the tabs for another title moves the bar's
            // index by itself, so the model's choice is put back once every tab is there, and
            // only a tap writes one back.
            Binding on currentIndex {
                value: panel.model.selectedTab
                when: tabs.count === panel.model.tabs.length
            }
            Repeater {
                model: panel.model.tabs
                TabButton {
                    id: tab
                    required property var modelData
                    required property int index
                    readonly property bool selected: tabs.currentIndex === index
                    width: implicitWidth
                    leftPadding: 12
                    rightPadding: 12
                    text: modelData.text
                    Accessible.name: modelData.text
                    Accessible.onPressAction: clicked()
                    onClicked: panel.model.selectedTab = index
                    contentItem: Row {
                        spacing: 6
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: tab.modelData.vip ? "workspace_premium" : "check_circle"
                            size: 18
                            color: tab.modelData.vip ? Theme.amber : Theme.green
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: tab.text
                            color: tab.selected ? Theme.amber : Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                            font.bold: tab.selected
                        }
                    }
                    background: Rectangle {
                        color: "transparent"
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 2
                            color: Theme.amber
                            visible: tab.selected
                        }
                        // A thin separator after every tab but the last.
                        Rectangle {
                            objectName: "tabSeparator"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: 1
                            height: parent.height / 2
                            color: Theme.faintGrey
                            visible: tab.index < tabs.count - 1
                        }
                    }
                }
            }
        }
    }

    Rectangle { width: parent.width; height: 1; color: "#374151" }

    BusyIndicator { running: panel.model.loading; visible: running }

    Text {
        visible: !panel.model.loading && panel.model.emptyText.length > 0
        textFormat: Text.PlainText
        text: panel.model.emptyText
        color: Theme.grey
        topPadding: 16
    }

    RowLayout {
        width: parent.width
        height: 44
        visible: panel.model.groups.length > 0
        Text {
            text: "Danh sách tập"
            color: Theme.text
            font.bold: true
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ActionButton {
            id: orderButton
            objectName: "orderButton"
            implicitHeight: 32
            implicitWidth: orderRow.implicitWidth + 16
            Accessible.name: "Thứ tự: " + panel.model.orderText
            onClicked: panel.model.toggleOrder()
            background: Rectangle {
                radius: 6
                color: "#374151"
                border.width: orderButton.visualFocus ? 2 : 0
                border.color: Theme.amber
            }
            contentItem: Row {
                id: orderRow
                leftPadding: 8
                spacing: 4
                Text { textFormat: Text.PlainText; text: panel.model.orderText; color: Theme.text; anchors.verticalCenter: parent.verticalCenter }
                Icon { name: panel.model.newestFirst ? "arrow_downward" : "arrow_upward"; size: 18; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }

    Repeater {
        model: panel.model.groups
        Column {
            id: group
            required property var modelData
            width: panel.width
            spacing: 8
            bottomPadding: 12

            Row {
                visible: group.modelData.showsHeading
                spacing: 8
                Rectangle { width: 4; height: 18; color: Theme.green }
                Text { textFormat: Text.PlainText; text: group.modelData.title; color: Theme.amber; font.bold: true }
            }

            Grid {
                id: grid
                columns: panel.model.columns
                spacing: 10
                readonly property real tileWidth: (panel.width - (columns - 1) * spacing) / columns
                Repeater {
                    model: group.modelData.episodes
                    EpisodeButton {
                        required property var modelData
                        width: grid.tileWidth
                        height: grid.tileWidth / 2.5
                        episode: modelData
                        onClicked: panel.model.activate(modelData.key)
                    }
                }
            }
        }
    }

    FilledButton {
        visible: panel.model.collapsed
        text: "Xem tất cả tập"
        fill: "#374151"
        ink: Theme.text
        fontSize: 14
        onClicked: panel.model.expand()
        Accessible.onPressAction: clicked()
    }
}
