import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// The grid card: poster, progress/season/airing chips, ribbons, audio and video badges,
// title, English title and view counter. A hover opens its preview.
AbstractButton {
    id: card
    property var row: ({})
    // A list that keeps its rows itself gives `view` ready and, instead of `row`, a function
    // giving the row, called only when the row is needed (opening the title, the preview).
    property var rowSource: null
    property bool newEpisode: false
    property string userId
    signal openTitle(var row)
    signal favouriteToggled(bool favourite)
    property var view: CatalogueRules.titleCard(row, newEpisode)
    // The open preview, or null.
    readonly property Item preview: hover.item ? hover.item.preview : null

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: view.name
    Accessible.description: view.newEpisode ? "TẬP MỚI" : ""
    Accessible.onPressAction: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    onClicked: activate()

    function activate() {
        if (!hover.item || !hover.item.previewOpen)
            card.openTitle(currentRow())
    }
    function currentRow() { return rowSource ? rowSource() : row }

    scale: hovered ? 1.05 : 1
    Behavior on scale { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
    z: hovered ? 1 : 0

    // Built on the first hover: most cards on screen are never hovered.
    onHoveredChanged: if (hovered) hover.active = true
    Loader {
        id: hover
        active: false
        // `card` inside names the hover's own property.
        sourceComponent: PreviewHover {
            card: hover.parent
            userId: hover.parent.userId
            hovered: hover.parent.hovered
            onOpenTitle: function (row) { hover.parent.openTitle(row) }
            onFavouriteToggled: function (value) { hover.parent.favouriteToggled(value) }
        }
    }

    background: Rectangle {
        radius: 10
        color: "black"
        opacity: card.hovered ? 0.5 : 0.2
        anchors.fill: parent
        anchors.margins: card.hovered ? -6 : -3
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }

    contentItem: Rectangle {
        color: "#2A2A2A"
        radius: 8
        clip: true
        border.width: card.visualFocus ? 2 : 0
        border.color: Theme.amber

        PosterImage {
            anchors.fill: parent
            source: card.view.poster
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.6; color: "transparent" }
                GradientStop { position: 1.0; color: "#F2000000" }
            }
        }
        Column {
            x: 6; y: 6
            spacing: 4
            ProgressChip { text: card.view.progress }
            SeasonChip { visible: card.view.suffix.length > 0; text: card.view.suffix }
            Chip {
                visible: card.view.airing
                text: "Đang Chiếu"
                ink: "#1B5E20"
                fill: "#C8E6C9"
                border.color: "#43A047"
                border.width: 1
            }
        }
        RibbonStack {
            anchors.right: parent.right
            anchors.rightMargin: 6
            ribbons: card.view.ribbons
        }
        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
            spacing: 4
            Flow {
                width: parent.width
                spacing: 4
                Chip {
                    visible: card.view.audio.length > 0
                    text: card.view.audio
                    ink: "#81D4FA"
                    fill: "#063970"
                    border.color: "#2196F3"
                    border.width: 1
                    maximumLineCount: 2
                    maximumWidth: parent.width
                }
                Chip {
                    visible: card.view.hdr
                    text: "HDR"
                    ink: "#FFC107"
                    fill: "black"
                    border.color: "#FFC107"
                    border.width: 1
                }
                Chip {
                    visible: card.view.fps60
                    text: "60FPS"
                    ink: "#FFEB3B"
                    fill: "#C62828"
                }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: card.view.title
                color: Theme.amber
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.bold: true
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Item {
                width: parent.width
                height: Math.max(nameEn.height, views.height)
                Text {
                    textFormat: Text.PlainText
                    id: nameEn
                    width: parent.width - views.width - 6
                    text: card.view.nameEn
                    color: Theme.grey
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Row {
                    id: views
                    anchors.right: parent.right
                    spacing: 2
                    Icon { name: "visibility"; size: 12; color: Theme.grey; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        text: card.view.viewCount
                        color: Theme.grey
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                    }
                }
            }
        }
    }
}
