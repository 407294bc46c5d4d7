import QtQuick

// An indeterminate circular progress indicator.
Item {
    id: ring
    property color color: Theme.primary
    property real thickness: 4
    implicitWidth: 40
    implicitHeight: 40
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Đang tải"

    Canvas {
        id: arc
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = ring.thickness
            ctx.strokeStyle = ring.color
            ctx.lineCap = "round"
            const r = Math.min(width, height) / 2 - ring.thickness
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        RotationAnimator on rotation {
            from: 0; to: 360; duration: 1000
            loops: Animation.Infinite
            running: ring.visible
        }
    }
}
