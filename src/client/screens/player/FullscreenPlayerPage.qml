import QtQuick
import Quillora.Components
import Quillora.Player  // this module's own C++ types

// The player over the whole window, with the window in full screen. It shows the player
// view while the session has a player, and asks to be closed (`closeRequested`) otherwise,
// and when its view wants to leave full screen or close. Going away restores the window.
Rectangle {
    id: page
    required property PlaybackSession session
    signal closeRequested()
    readonly property bool hasPlayer: page.session !== null && page.session.player !== null

    color: "#000000"
    focus: true
    Accessible.role: Accessible.Pane
    Accessible.name: "Trình phát toàn màn hình"

    FullScreenTransition {
        id: transition
        window: page.Window.window
    }
    Component.onCompleted: Qt.callLater(transition.enter)
    Component.onDestruction: transition.leave()

    Loader {
        id: viewLoader
        anchors.fill: parent
        active: page.hasPlayer
        focus: true
        sourceComponent: PlayerView {
            session: page.session
            fullScreen: true
            focus: true
            onFullScreenToggleRequested: page.closeRequested()
            onCloseRequested: page.closeRequested()
        }
    }

    // Without a player (none yet when pushed, or it went away): closed after this frame.
    Timer {
        interval: 0
        running: !page.hasPlayer
        onTriggered: page.closeRequested()
    }
}
