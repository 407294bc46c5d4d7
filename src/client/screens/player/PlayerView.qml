import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Player  // this module's own C++ types

// The video of a playback session with its controls, embedded in the title screen or
// filling the full-screen page. The embedder answers the two requests: full screen on or
// off (`fullScreenToggleRequested`) and close (`closeRequested`).
FocusScope {
    id: view
    required property PlaybackSession session
    property bool fullScreen: false
    signal fullScreenToggleRequested(bool wanted)
    signal closeRequested()

    readonly property PlayerViewModel model: PlayerViewModel {
        session: view.session
        fullScreen: view.fullScreen
        onLeaveFullScreenRequested: view.fullScreenToggleRequested(false)
        onVolumeAdjusted: {
            view.badgeVisible = true
            badgeTimer.restart()
        }
    }
    readonly property ControlsVisibility visibility: ControlsVisibility { playing: view.model.playing }
    property bool badgeVisible: false

    function takeFocus() {
        if (!view.activeFocus)
            view.forceActiveFocus()
    }

    Accessible.role: Accessible.Animation
    Accessible.name: "Trình phát video"
    Component.onCompleted: Qt.callLater(view.takeFocus)

    Keys.onPressed: function (event) {
        view.visibility.activity()
        event.accepted = view.model.handleKey(event.key, event.isAutoRepeat)
    }

    Rectangle { anchors.fill: parent; color: "#000000" }

    // The session's video surface: a view shown over another one (the full-screen page over
    // the title screen) borrows the surface and gives it back when it goes, because a player
    // draws into one surface only.
    Item {
        id: videoHolder
        anchors.fill: parent
        property Item surface: null
        property Item lender: null

        Component.onCompleted: {
            if (!view.session)
                return
            const existing = view.session.videoSurface
            if (existing) {
                videoHolder.lender = existing.parent
                existing.parent = videoHolder
                videoHolder.surface = existing
            } else {
                videoHolder.surface = videoComponent.createObject(videoHolder)
                view.session.videoSurface = videoHolder.surface
            }
        }
        Component.onDestruction: {
            const surface = videoHolder.surface
            if (!surface)
                return
            if (videoHolder.lender) {
                surface.parent = videoHolder.lender
                return
            }
            if (view.session && view.session.videoSurface === surface)
                view.session.videoSurface = null
            // A stopped player's output may still be closing: the surface outlives this view
            // until it has, so the window does not wait for it.
            if (surface.parent === videoHolder)
                surface.retire()
        }
    }
    Component {
        id: videoComponent
        MpvVideoItem { anchors.fill: parent }
    }

    MouseArea {
        id: surface
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: view.visibility.visible ? Qt.ArrowCursor : Qt.BlankCursor
        property real lastY: 0
        property bool dragging: false

        onPressed: function (mouse) {
            view.takeFocus()
            lastY = mouse.y
            dragging = false
        }
        onPositionChanged: function (mouse) {
            if (pressed && (dragging || Math.abs(mouse.y - lastY) >= Qt.styleHints.startDragDistance)) {
                dragging = true
                view.model.dragVolume(lastY, mouse.y, view.Window.height > 0 ? view.Window.height : view.height)
                lastY = mouse.y
                return
            }
            view.visibility.activity()
        }
        onExited: view.visibility.pointerLeft()
        onClicked: {
            if (dragging)
                return
            view.visibility.toggle()
            view.forceActiveFocus()
        }
        onDoubleClicked: view.fullScreenToggleRequested(!view.fullScreen)
        onWheel: function (wheel) { view.model.wheelVolume(wheel.angleDelta.y) }
    }

    // Until the duration is known: the box with its text; afterwards a spinner while buffering.
    Rectangle {
        anchors.centerIn: parent
        visible: view.model.hasPlayer && view.model.loading
        width: loadingRow.width + 40
        height: loadingRow.height + 32
        radius: 12
        color: "#B3000000"
        Row {
            id: loadingRow
            anchors.centerIn: parent
            spacing: 12
            BusyIndicator { anchors.verticalCenter: parent.verticalCenter; running: parent.visible; width: 32; height: 32 }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Video đã có sẵn, sẽ phát sớm."
                color: Theme.text
                font.family: Theme.fontFamily
                font.italic: true
                font.bold: true
                font.pixelSize: 15
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    BusyIndicator {
        anchors.centerIn: parent
        running: view.model.hasPlayer && !view.model.loading && view.model.buffering
        visible: running
        Accessible.name: "Đang tải"
    }

    PlayerControls {
        id: controls
        anchors.fill: parent
        view: view
    }
    // Subtitles rise above the bottom bar while the controls show.
    readonly property var subtitleLayout: [view.visibility.visible, controls.bottomBarHeight, view.height]
    onSubtitleLayoutChanged: view.model.liftSubtitles(view.visibility.visible, controls.bottomBarHeight, view.height)

    // The volume badge, shown for a second after the wheel or a drag changed the volume.
    Rectangle {
        x: 20
        y: 60
        width: badgeRow.width + 32
        height: 60
        radius: 30
        color: "#B3000000"
        opacity: view.badgeVisible ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Accessible.role: Accessible.StaticText
        Accessible.name: "Âm lượng " + view.model.volumeText
        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 8
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: view.model.volume > 0 ? "volume_up" : "volume_off"
                size: 28
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: view.model.volumeText
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.bold: true
            }
        }
    }
    Timer { id: badgeTimer; interval: 1000; onTriggered: view.badgeVisible = false }
}
