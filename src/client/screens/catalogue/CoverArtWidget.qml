import QtQuick
import QtQuick.Window
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// An image loaded through the shared image cache with the cover-art request headers,
// fading in; a broken-image icon and "Image failed to load" when it fails (the loader
// writes the failure line).
Item {
    id: cover
    property string url
    property int fit: Image.PreserveAspectCrop
    property string identity

    Image {
        id: image
        anchors.fill: parent
        source: CatalogueRules.coverArtSource(cover.url, cover.identity)
        asynchronous: true
        fillMode: cover.fit
        sourceSize.width: Math.ceil(cover.width * Screen.devicePixelRatio)
        sourceSize.height: Math.ceil(cover.height * Screen.devicePixelRatio)
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }
    Column {
        anchors.centerIn: parent
        visible: image.status === Image.Error
        spacing: 4
        Icon { name: "broken_image"; color: Theme.grey; anchors.horizontalCenter: parent.horizontalCenter }
        Text {
            text: "Image failed to load"
            color: Theme.grey
            font.family: Theme.fontFamily
            font.pixelSize: 11
        }
    }
}
