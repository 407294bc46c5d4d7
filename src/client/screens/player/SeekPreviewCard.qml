import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quillora.Components
import Quillora.Player  // this module's own C++ types

// The preview card over the progress bar, placed within its parent (the video area): shown
// while the pointer is over the bar, while the thumb is dragged, and for a moment after a
// keyboard seek on the bar. The frame of that moment fades in once decoded, with the time
// under it, and "Giới thiệu" while the moment lies in the intro.
Item {
    id: card
    objectName: "seekPreviewCard"
    required property Slider bar
    required property HoverHandler hover
    // The bar's top left corner in the parent's coordinates.
    required property real barLeft
    required property real barTop
    property alias session: previewModel.session
    readonly property SeekPreviewModel model: SeekPreviewModel {
        id: previewModel
        devicePixelRatio: Screen.devicePixelRatio
    }
    readonly property int padding: 2
    property real keyFraction: 0

    readonly property bool wanted: bar.pressed || hover.hovered || keyTimer.running
    // The pointer over the bar first, then the dragged thumb (the pointer may leave the bar
    // while dragging; keys press the bar too), then the target of the last key.
    readonly property real wantedFraction: hover.hovered
        ? model.pointerFraction(hover.point.position.x, bar.leftPadding, bar.availableWidth)
        : bar.pressed ? bar.position : keyFraction
    onWantedChanged: follow()
    onWantedFractionChanged: follow()
    function follow() {
        if (card.wanted)
            card.model.show(card.wantedFraction)
        else
            card.model.hide()
    }

    // A keyboard seek on the focused bar: the card shows its target for a moment.
    function showKeyTarget(fraction) {
        if (card.hover.hovered || !card.bar.activeFocus)
            return
        card.keyFraction = fraction
        keyTimer.restart()
    }
    Timer { id: keyTimer; interval: 1500 }

    visible: model.active
    width: 160 + 2 * padding
    height: content.height + 2 * padding
    x: model.cardX(barLeft + bar.leftPadding + model.fraction * bar.availableWidth, width, parent ? parent.width : 0)
    y: barTop - height - 2

    Accessible.role: Accessible.ToolTip
    Accessible.name: (model.inIntro ? "Giới thiệu " : "") + model.timeText

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: "#E6121212"
        border.width: 1
        border.color: "#33FFFFFF"
    }
    Column {
        id: content
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        SeekPreviewFrame {
            width: parent.width
            height: card.model.hasFrame ? card.model.frameHeight : 0
            image: card.model.frame
            opacity: card.model.hasFrame ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 150 } }
        }
        Text {
            width: parent.width
            visible: card.model.inIntro
            topPadding: 4
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: "Giới thiệu"
            color: Theme.amber
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.bold: true
        }
        Text {
            width: parent.width
            topPadding: 3
            bottomPadding: 3
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: card.model.timeText
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }
}
