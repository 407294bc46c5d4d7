import QtQuick
import Quillora.Components

// A line of text painted with the sections' horizontal gold-to-pink gradient.
Canvas {
    id: canvas
    property string text
    property real pixelSize: 22
    property bool bold: true
    property color from: "#EABB7A"
    property color to: "#FF80AB"
    readonly property string fontText: (bold ? "bold " : "") + pixelSize + "px '" + Theme.fontFamily + "'"

    implicitWidth: Math.ceil(metrics.advanceWidth) + 2
    implicitHeight: Math.ceil(metrics.height) + 2
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    TextMetrics {
        id: metrics
        text: canvas.text
        font.family: Theme.fontFamily
        font.pixelSize: canvas.pixelSize
        font.bold: canvas.bold
    }
    onTextChanged: requestPaint()
    onWidthChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const gradient = ctx.createLinearGradient(0, 0, width, 0)
        gradient.addColorStop(0, canvas.from)
        gradient.addColorStop(1, canvas.to)
        ctx.fillStyle = gradient
        ctx.font = canvas.fontText
        ctx.textBaseline = "middle"
        ctx.fillText(canvas.text, 0, height / 2)
    }
}
