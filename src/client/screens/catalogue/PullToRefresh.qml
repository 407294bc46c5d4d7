import QtQuick
import Quillora.Components

// Pull-to-refresh for a flickable: a pull of 80 past its top asks for a refresh once
// released; an amber ring shows meanwhile.
Item {
    id: pull
    required property Flickable flickable
    property bool refreshing: false
    signal refreshRequested()
    anchors.fill: parent

    property bool pulled: false
    Connections {
        target: pull.flickable
        function onVerticalOvershootChanged() {
            if (pull.flickable.dragging && pull.flickable.verticalOvershoot < -80)
                pull.pulled = true
        }
        function onDraggingChanged() {
            if (!pull.flickable.dragging && pull.pulled) {
                pull.pulled = false
                pull.refreshRequested()
                pull.refreshing = true
                refreshTimer.restart()
            }
        }
    }
    Timer { id: refreshTimer; interval: 500; onTriggered: pull.refreshing = false }
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 12
        width: 40; height: 40; radius: 20
        color: "#2D3748"
        visible: pull.refreshing || pull.pulled
        ProgressRing {
            anchors.centerIn: parent
            width: 28; height: 28; thickness: 3
            color: Theme.amber
        }
    }
}
