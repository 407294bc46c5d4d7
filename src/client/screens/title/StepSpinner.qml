import QtQuick
import QtQuick.Controls
import Quillora.Components

// A busy indicator that moves in steps, ten a second. Each step costs one frame of the whole
// window, where a smooth spinner asks for every frame the display can show: drawn without a
// GPU, that takes the processor the player, the engine and the backend need while a stream
// is being prepared.
BusyIndicator {
    id: control
    implicitWidth: 48
    implicitHeight: 48

    contentItem: Item {
        id: ring
        readonly property int dots: 8
        property int step: 0

        Timer {
            interval: 100
            repeat: true
            running: control.running && control.visible
            onTriggered: ring.step = (ring.step + 1) % ring.dots
        }

        Repeater {
            model: ring.dots
            Rectangle {
                required property int index
                readonly property real angle: 2 * Math.PI * index / ring.dots
                readonly property int behind: (ring.step - index + ring.dots) % ring.dots
                width: ring.width / 5
                height: width
                radius: width / 2
                x: (ring.width - width) / 2 * (1 + Math.sin(angle))
                y: (ring.height - height) / 2 * (1 - Math.cos(angle))
                color: Theme.text
                opacity: control.running ? 1 - behind * 0.1 : 0
            }
        }
    }
}
