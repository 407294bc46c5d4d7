import QtQuick

// Transient notices at the bottom of the window, one at a time; a new one replaces the old.
Item {
    id: host
    anchors.fill: parent
    z: 1000

    // kind: "info", "warning" (orange), "error" (red), "success" (green)
    function show(text, milliseconds, kind) {
        label.text = text
        bubble.color = kind === "error" ? Theme.red
                     : kind === "warning" ? Theme.orange
                     : kind === "success" ? Theme.green : "#323232"
        bubble.visible = true
        hideTimer.interval = milliseconds
        hideTimer.restart()
    }

    Rectangle {
        id: bubble
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 32
        width: Math.min(label.implicitWidth + 48, host.width - 64)
        height: label.implicitHeight + 24
        radius: 6
        Accessible.role: Accessible.AlertMessage
        Accessible.name: label.text

        Text {
            id: label
            textFormat: Text.PlainText
            anchors.centerIn: parent
            width: parent.width - 48
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
    }
    Timer {
        id: hideTimer
        onTriggered: bubble.visible = false
    }
}
