import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Components
import Quillora.Player  // this module's own C++ types

// The overlay of the player view: the top bar, the progress bar, the row of controls, the
// dialogs they open, and the skip-intro and next-episode pills. Every button is named by
// its tooltip for screen readers.
Item {
    id: controls
    required property var view
    readonly property real bottomBarHeight: bottomBar.height
    readonly property PlayerViewModel model: view.model
    // A narrow media area (the embedded player in a small window): smaller buttons, so that
    // the whole row, volume slider included, fits the smallest window's media area.
    readonly property bool compact: width < 760

    // Everything but the pills fades with the controls' visibility.
    Item {
        id: overlay
        anchors.fill: parent
        opacity: controls.view.visibility.visible ? 1 : 0
        enabled: controls.view.visibility.visible
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 300 } }

        Rectangle {
            id: topBar
            width: parent.width
            height: 56
            gradient: Gradient {
                GradientStop { position: 0; color: "#CC000000" }
                GradientStop { position: 1; color: "#00000000" }
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 4
                ControlButton {
                    iconName: "arrow_back"
                    tip: "Thoát trình phát"
                    onClicked: controls.view.closeRequested()
                }
                Text {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: controls.model.title
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    font.bold: true
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                ControlButton {
                    iconName: "settings"
                    tip: "Cài đặt"
                    onClicked: settingsDialog.openWithAccount()
                }
                ControlButton {
                    iconName: "format_list_numbered"
                    tip: "Danh sách tập"
                    onClicked: episodeDialog.open()
                }
                ControlButton {
                    iconName: "close"
                    tip: "Đóng trình phát"
                    onClicked: controls.view.closeRequested()
                }
            }
        }

        Rectangle {
            id: bottomBar
            anchors.bottom: parent.bottom
            width: parent.width
            height: 96
            gradient: Gradient {
                GradientStop { position: 0; color: "#00000000" }
                GradientStop { position: 1; color: "#D9000000" }
            }

            Slider {
                id: progressBar
                objectName: "progressBar"
                x: 16
                width: parent.width - 32
                y: 8
                height: 24
                from: 0
                to: 1
                value: controls.model.progress
                focusPolicy: Qt.TabFocus
                onMoved: controls.model.seekTo(value)
                // The arrows seek by the view's 10 s, as they do anywhere in the player, not
                // by a step of the slider's range.
                Keys.forwardTo: [controls.view]
                Accessible.onIncreaseAction: controls.model.seekBy(10)
                Accessible.onDecreaseAction: controls.model.seekBy(-10)
                Accessible.name: "Thanh tiến trình"
                Accessible.description: controls.model.positionText + " / " + controls.model.durationText
                background: Item {
                    x: progressBar.leftPadding
                    y: progressBar.topPadding + progressBar.availableHeight / 2 - 1
                    width: progressBar.availableWidth
                    height: 2
                    Rectangle { anchors.fill: parent; color: "#33FFFFFF" }
                    Rectangle {
                        width: parent.width * controls.model.bufferedProgress
                        height: parent.height
                        color: "#66FFFFFF"
                    }
                    Rectangle {
                        width: progressBar.visualPosition * parent.width
                        height: parent.height
                        color: Theme.primary
                    }
                    // The intro, a little brighter than the rest of the track.
                    Rectangle {
                        visible: seekCard.model.hasIntro
                        x: parent.width * seekCard.model.introStart
                        width: parent.width * (seekCard.model.introEnd - seekCard.model.introStart)
                        height: parent.height
                        color: "#40FFFFFF"
                    }
                }
                handle: Rectangle {
                    x: progressBar.leftPadding + progressBar.visualPosition * (progressBar.availableWidth - width)
                    y: progressBar.topPadding + progressBar.availableHeight / 2 - height / 2
                    width: 12
                    height: 12
                    radius: 6
                    color: Theme.primary
                    border.width: progressBar.visualFocus ? 2 : 0
                    border.color: Theme.amber
                }
                HoverHandler { id: progressHover }
            }

            Item {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: 16
                anchors.rightMargin: 8
                height: 56

                Row {
                    id: timeTexts
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        textFormat: Text.PlainText
                        text: controls.model.positionText
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "Vị trí " + text
                    }
                    Text { text: " / "; color: Theme.lightGrey; font.pixelSize: 13 }
                    Text {
                        textFormat: Text.PlainText
                        text: controls.model.durationText
                        color: Theme.grey
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "Thời lượng " + text
                    }
                }

                // Centred, unless that would run into the right-hand group: then as far right
                // as it fits, never over the time texts.
                Row {
                    objectName: "centreButtons"
                    anchors.verticalCenter: parent.verticalCenter
                    x: Math.max(timeTexts.width + 8, Math.min((parent.width - width) / 2, sideButtons.x - width - 8))
                    spacing: controls.compact ? 2 : 8
                    ControlButton {
                        iconName: "skip_previous"
                        tip: "Tập trước"
                        enabled: controls.model.hasPrevious
                        onClicked: controls.model.playPrevious()
                    }
                    ControlButton {
                        iconName: "replay_10"
                        tip: "Tua lại 10s"
                        onClicked: controls.model.seekBy(-10)
                    }
                    ControlButton {
                        iconName: controls.model.playing ? "pause" : "play_arrow"
                        tip: controls.model.playing ? "Tạm dừng" : "Phát"
                        iconSize: controls.compact ? 32 : 40
                        implicitWidth: controls.compact ? 44 : 56
                        implicitHeight: implicitWidth
                        onClicked: controls.model.togglePlayPause()
                    }
                    ControlButton {
                        iconName: "forward_10"
                        tip: "Tua tới 10s"
                        onClicked: controls.model.seekBy(10)
                    }
                    ControlButton {
                        iconName: "skip_next"
                        tip: "Tập sau"
                        enabled: controls.model.hasNext
                        onClicked: controls.model.playNext()
                    }
                }

                Row {
                    id: sideButtons
                    objectName: "sideButtons"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    ControlButton {
                        iconName: controls.model.volume > 0 ? "volume_up" : "volume_off"
                        tip: controls.model.volume > 0 ? "Tắt tiếng" : "Bật tiếng"
                        onClicked: controls.model.toggleMute()
                    }
                    Slider {
                        id: volumeSlider
                        objectName: "volumeSlider"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 80
                        from: 0
                        to: 100
                        stepSize: 1
                        value: controls.model.volume
                        focusPolicy: Qt.TabFocus
                        onMoved: controls.model.setVolume(value)
                        Accessible.name: "Âm lượng"
                        Accessible.description: controls.model.volumeText
                        background: Rectangle {
                            x: volumeSlider.leftPadding
                            y: volumeSlider.topPadding + volumeSlider.availableHeight / 2 - 1
                            width: volumeSlider.availableWidth
                            height: 2
                            color: "#33FFFFFF"
                            Rectangle {
                                width: volumeSlider.visualPosition * parent.width
                                height: parent.height
                                color: Theme.text
                            }
                        }
                        handle: Rectangle {
                            x: volumeSlider.leftPadding + volumeSlider.visualPosition * (volumeSlider.availableWidth - width)
                            y: volumeSlider.topPadding + volumeSlider.availableHeight / 2 - height / 2
                            width: 12
                            height: 12
                            radius: 6
                            color: Theme.text
                            border.width: volumeSlider.visualFocus ? 2 : 0
                            border.color: Theme.amber
                        }
                    }
                    ControlButton {
                        tip: "Tốc độ phát"
                        label: controls.model.speedText
                        implicitWidth: controls.compact ? 40 : 56
                        onClicked: speedDialog.open()
                    }
                    ControlButton {
                        iconName: "audiotrack"
                        tip: "Audio"
                        onClicked: audioDialog.open()
                    }
                    ControlButton {
                        iconName: "subtitles"
                        tip: "Phụ đề"
                        onClicked: subtitleDialog.open()
                    }
                    ControlButton {
                        iconName: controls.view.fullScreen ? "fullscreen_exit" : "fullscreen"
                        tip: controls.view.fullScreen ? "Thoát toàn màn hình" : "Toàn màn hình"
                        onClicked: controls.view.fullScreenToggleRequested(!controls.view.fullScreen)
                    }
                }
            }
        }

        SeekPreviewCard {
            id: seekCard
            Connections {
                target: controls.model
                function onSkipped(fraction) { seekCard.showKeyTarget(fraction) }
            }
            session: controls.view.session
            bar: progressBar
            hover: progressHover
            barLeft: bottomBar.x + progressBar.x
            barTop: bottomBar.y + progressBar.y
        }
    }

    // The pills stay over the video whether or not the controls are shown.
    Column {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 20
        anchors.bottomMargin: 120
        spacing: 8
        Pill {
            anchors.right: parent.right
            visible: controls.model.skipIntroVisible
            iconName: "fast_forward"
            text: "Bỏ qua giới thiệu"
            onClicked: controls.model.skipIntro()
        }
        Pill {
            anchors.right: parent.right
            visible: controls.model.nextEpisodeVisible
            iconName: "skip_next"
            text: "Phát tập tiếp theo"
            onClicked: controls.model.playNext()
        }
    }

    PlayerDialog {
        id: speedDialog
        title: "Tốc độ phát"
        width: 300
        contentItem: ListView {
            implicitHeight: contentHeight
            model: speedDialog.opened ? controls.model.speedRows() : []
            delegate: PlayerDialog.Choice {
                required property var modelData
                text: modelData.text
                current: modelData.current
                onClicked: {
                    controls.model.setSpeed(modelData.value)
                    speedDialog.close()
                }
            }
        }
    }

    PlayerDialog {
        id: audioDialog
        title: "Chọn Audio"
        width: 300
        contentItem: ListView {
            implicitHeight: Math.min(contentHeight, 360)
            clip: true
            model: audioDialog.opened ? controls.model.audioRows() : []
            delegate: PlayerDialog.Choice {
                required property var modelData
                text: modelData.text
                current: modelData.current
                onClicked: {
                    controls.model.selectAudio(modelData.id)
                    audioDialog.close()
                }
            }
        }
    }

    PlayerDialog {
        id: subtitleDialog
        title: "Chọn Phụ đề"
        width: 300
        contentItem: ListView {
            implicitHeight: Math.min(contentHeight, 360)
            clip: true
            model: subtitleDialog.opened ? controls.model.subtitleRows() : []
            delegate: PlayerDialog.Choice {
                required property var modelData
                text: modelData.text
                current: modelData.current
                onClicked: {
                    controls.model.selectSubtitle(modelData.id)
                    subtitleDialog.close()
                }
            }
        }
    }

    PlayerDialog {
        id: episodeDialog
        title: "Danh sách tập"
        width: 350
        height: 400
        property var rows: []
        onAboutToShow: {
            rows = controls.model.episodeRows()
            episodeList.contentY = controls.model.episodeListOffset()
        }
        contentItem: Item {
            Text {
                anchors.centerIn: parent
                visible: episodeDialog.rows.length === 0
                text: "Danh sách tập rỗng"
                color: Theme.grey
                font.family: Theme.fontFamily
                font.pixelSize: 15
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ListView {
                id: episodeList
                anchors.fill: parent
                clip: true
                model: episodeDialog.rows
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: PlayerDialog.Choice {
                    required property var modelData
                    implicitHeight: 60
                    text: modelData.text
                    current: modelData.current
                    dimmed: modelData.locked && !modelData.current
                    leading: modelData.current ? "play_arrow" : modelData.locked ? "lock" : ""
                    Accessible.description: modelData.current ? "Đang phát" : modelData.locked ? "Đã khoá" : ""
                    onClicked: {
                        if (modelData.locked && !modelData.current)
                            return
                        episodeDialog.close()
                        controls.model.chooseEpisode(modelData.label)
                    }
                }
            }
        }
    }

    PlayerDialog {
        id: settingsDialog
        title: "Cài đặt trình phát"
        width: 420
        property bool vip: false
        property var rows: []
        function openWithAccount() {
            vip = controls.model.vipAccount()
            rows = controls.model.switchRows(vip)
            open()
        }
        Connections {
            target: controls.model
            function onSettingsChanged() {
                if (settingsDialog.opened)
                    settingsDialog.rows = controls.model.switchRows(settingsDialog.vip)
            }
        }
        contentItem: Column {
            spacing: 4
            Repeater {
                model: settingsDialog.rows
                Switch {
                    id: settingSwitch
                    required property var modelData
                    required property int index
                    width: parent.width
                    checked: modelData.on
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: modelData.title
                    Accessible.description: modelData.subtitle
                    Accessible.onPressAction: settingSwitch.flip()
                    function flip() {
                        if (!controls.model.flipSwitch(index, !modelData.on, settingsDialog.vip)) {
                            settingsDialog.close()
                            vipDialog.open()
                        }
                        checked = Qt.binding(() => settingSwitch.modelData.on)
                    }
                    onToggled: flip()
                    contentItem: Column {
                        rightPadding: settingSwitch.indicator.width + 12
                        Text {
                            textFormat: Text.PlainText
                            text: settingSwitch.modelData.title
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: 15
                            font.bold: true
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: settingSwitch.modelData.subtitle
                            color: settingsDialog.vip ? Theme.grey : Theme.amber
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                        }
                    }
                    indicator: Rectangle {
                        x: settingSwitch.width - width - 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 44
                        height: 24
                        radius: 12
                        color: settingSwitch.checked ? Theme.primary : "#4B5563"
                        border.width: settingSwitch.visualFocus ? 2 : 0
                        border.color: Theme.amber
                        Rectangle {
                            x: settingSwitch.checked ? parent.width - width - 3 : 3
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            radius: 9
                            color: Theme.text
                        }
                    }
                }
            }
            Rectangle { width: parent.width; height: 1; color: "#33FFFFFF" }
            Text {
                topPadding: 8
                text: "Ngôn ngữ Audio ưu tiên"
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.bold: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Row {
                spacing: 0
                Repeater {
                    model: controls.model.audioLanguageRows()
                    ActionButton {
                        id: segment
                        required property var modelData
                        readonly property bool selected: controls.model.preferredAudioLang === modelData.code
                        text: modelData.text
                        implicitWidth: 96
                        implicitHeight: 40
                        Accessible.checkable: true
                        Accessible.checked: selected
                        onClicked: controls.model.setPreferredAudioLang(modelData.code)
                        background: Rectangle {
                            color: segment.selected ? Theme.primary : "#374151"
                            border.width: segment.visualFocus ? 2 : 1
                            border.color: segment.visualFocus ? Theme.amber : "#4B5563"
                        }
                        contentItem: Text {
                            textFormat: Text.PlainText
                            text: segment.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                            font.bold: segment.selected
                        }
                    }
                }
            }
        }
        footer: DialogButtonBox {
            background: null
            FilledButton {
                text: "Đóng"
                fontSize: 14
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    PlayerDialog {
        id: vipDialog
        title: "Yêu cầu tài khoản VIP"
        width: 420
        contentItem: Text {
            text: "Chức năng tự động chỉ dành cho tài khoản VIP. Vui lòng nâng cấp để sử dụng."
            wrapMode: Text.WordWrap
            color: Theme.lightGrey
            font.family: Theme.fontFamily
            font.pixelSize: 14
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        footer: DialogButtonBox {
            background: null
            FilledButton {
                text: "Đóng"
                fill: "#4B5563"
                ink: Theme.text
                fontSize: 14
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            FilledButton {
                text: "Nâng cấp ngay"
                fontSize: 14
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }

    // A round icon button (or a short text) named by its tooltip; a click leaves the
    // keyboard focus with the view, so Space and the arrows keep working.
    component ControlButton: ActionButton {
        id: button
        property string iconName
        property string tip
        property string label
        property real iconSize: 24
        implicitWidth: controls.compact ? 32 : 44
        implicitHeight: implicitWidth
        focusPolicy: Qt.TabFocus
        Accessible.name: tip
        onPressed: controls.view.takeFocus()
        ToolTip.visible: hovered && tip.length > 0
        ToolTip.text: tip
        ToolTip.delay: 500
        contentItem: Item {
            Icon {
                anchors.centerIn: parent
                visible: button.label.length === 0
                name: button.iconName
                size: button.iconSize
                opacity: button.enabled ? 1 : 0.35
            }
            Text {
                anchors.centerIn: parent
                visible: button.label.length > 0
                textFormat: Text.PlainText
                text: button.label
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.bold: true
            }
        }
        background: Rectangle {
            radius: width / 2
            color: button.down ? "#44FFFFFF" : button.hovered ? "#22FFFFFF" : "transparent"
            border.width: button.visualFocus ? 2 : 0
            border.color: Theme.amber
        }
    }

    // A dark pill over the video: the skip-intro and next-episode buttons.
    component Pill: ActionButton {
        id: pill
        property string iconName
        implicitHeight: 40
        leftPadding: 16
        rightPadding: 18
        focusPolicy: Qt.TabFocus
        onPressed: controls.view.takeFocus()
        background: Rectangle {
            radius: 20
            color: pill.hovered ? "#CC000000" : "#B3000000"
            border.width: pill.visualFocus ? 2 : 0
            border.color: Theme.amber
        }
        contentItem: Row {
            spacing: 8
            Icon { anchors.verticalCenter: parent.verticalCenter; name: pill.iconName; size: 20 }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: pill.text
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.bold: true
            }
        }
    }
}
