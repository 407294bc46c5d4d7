import QtQuick
import QtQuick.Window
import Quillora.Components

// A poster loaded through the shared image cache, decoded at the size it is drawn (times
// the screen's pixel ratio), fading in once loaded; a dark box while loading and an error
// icon when it fails.
Item {
    id: poster
    property string source
    property int fillMode: Image.PreserveAspectCrop
    property color errorColor: Theme.grey
    property real errorSize: 32
    property bool spinner: false
    readonly property int status: image.status

    Rectangle {
        anchors.fill: parent
        color: "#2A2A2A"
        visible: image.status !== Image.Ready
    }
    Image {
        id: image
        anchors.fill: parent
        source: poster.source
        asynchronous: true
        cache: true
        fillMode: poster.fillMode
        // Decoded for the physical size of the box (cropped or fitted to it), never at full size.
        sourceSize.width: Math.ceil(poster.width * Screen.devicePixelRatio)
        sourceSize.height: Math.ceil(poster.height * Screen.devicePixelRatio)
        smooth: true
        mipmap: false
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }
    // Built only while shown: most posters never show it, and a ring is costly to build.
    Loader {
        anchors.centerIn: parent
        active: poster.spinner && image.status === Image.Loading
        sourceComponent: ProgressRing { width: 28; height: 28; thickness: 3 }
    }
    Icon {
        anchors.centerIn: parent
        visible: image.status === Image.Error || poster.source.length === 0
        name: "broken_image"
        size: poster.errorSize
        color: poster.errorColor
    }
}
