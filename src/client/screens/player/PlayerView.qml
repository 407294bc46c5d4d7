import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Player  // this module's own C++ types

// The video of a playback session with its controls: play/pause, the position and close.
// The embedded use sits in the title screen's media area.
FocusScope {
    id: view
    required property PlaybackSession session
    readonly property PlayerControls controls: PlayerControls { session: view.session }
    Accessible.role: Accessible.Animation
    Accessible.name: "Trình phát video"

    MpvVideoItem {
        id: video
        anchors.fill: parent
        Component.onCompleted: view.session.videoSurface = video
        Component.onDestruction: if (view.session && view.session.videoSurface === video) view.session.videoSurface = null
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onClicked: { view.forceActiveFocus(); view.controls.togglePlayPause() }
        onPositionChanged: hideTimer.restart()
    }

    Keys.onSpacePressed: controls.togglePlayPause()
    Keys.onLeftPressed: controls.seekBy(-10)
    Keys.onRightPressed: controls.seekBy(10)

    Timer { id: hideTimer; interval: 3000; running: true }

    BusyIndicator {
        anchors.centerIn: parent
        running: view.controls.buffering
        visible: running
    }

    Rectangle {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 48
        color: "#99000000"
        opacity: hideTimer.running || !view.controls.playing || bar.activeFocus || view.activeFocus ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }

        Row {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 8
            ControlButton {
                iconName: view.controls.playing ? "pause" : "play_arrow"
                tip: view.controls.playing ? "Tạm dừng" : "Phát"
                onClicked: view.controls.togglePlayPause()
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: view.controls.positionText
                color: Theme.text
                font.pixelSize: 13
                Accessible.role: Accessible.StaticText
                Accessible.name: "Vị trí " + text
            }
            Slider {
                id: seekBar
                anchors.verticalCenter: parent.verticalCenter
                width: bar.width - x - closeButton.width - 24
                from: 0
                to: 1
                value: view.controls.progress
                live: false
                onMoved: view.controls.seekTo(value)
                Accessible.name: "Thanh tiến trình"
            }
            ControlButton {
                id: closeButton
                iconName: "close"
                tip: "Đóng trình phát"
                onClicked: view.controls.close()
            }
        }
    }

    component ControlButton: AbstractButton {
        id: button
        property string iconName
        property string tip
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 40
        implicitHeight: 40
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: tip
        Accessible.onPressAction: clicked()
        ToolTip.visible: hovered && tip.length > 0
        ToolTip.text: tip
        contentItem: Icon { name: button.iconName; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
        background: Rectangle {
            radius: 20
            color: button.hovered ? "#33FFFFFF" : "transparent"
            border.width: button.visualFocus ? 2 : 0
            border.color: Theme.amber
        }
    }
}
