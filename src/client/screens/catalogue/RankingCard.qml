import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// The tilted card of the trending carousel: 2:3 poster, chips, and the rank beside the
// titles and year. Odd ranks lean one way, even ranks the other.
AbstractButton {
    id: card
    property int rank: 1
    property var row: ({})
    property string userId
    signal openTitle(var row)
    readonly property var view: CatalogueRules.rankingCard(row)
    readonly property real tilt: CatalogueRules.rankingTilt(rank)
    // The open preview, or null.
    readonly property Item preview: hover.preview

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: view.suffix.length > 0 ? view.title + " " + view.suffix : view.title
    Accessible.description: "Hạng " + rank
    Accessible.onPressAction: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    onClicked: activate()

    function activate() {
        if (!hover.previewOpen)
            card.openTitle(card.row)
    }
    function currentRow() { return row }

    // Perspective 0.001 and a turn about the vertical axis through the card's centre,
    // flattened afterwards: depth would otherwise be clipped by the scene's narrow z range.
    function tiltMatrix(angle, cx, cy) {
        const c = Math.cos(angle), s = Math.sin(angle)
        const turn = Qt.matrix4x4(c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1)
        const perspective = Qt.matrix4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.001, 1)
        const toCentre = Qt.matrix4x4(1, 0, 0, cx, 0, 1, 0, cy, 0, 0, 1, 0, 0, 0, 0, 1)
        const back = Qt.matrix4x4(1, 0, 0, -cx, 0, 1, 0, -cy, 0, 0, 1, 0, 0, 0, 0, 1)
        const flatten = Qt.matrix4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1)
        return flatten.times(toCentre).times(perspective).times(turn).times(back)
    }
    transform: Matrix4x4 { matrix: card.tiltMatrix(card.tilt, card.width / 2, card.height / 2) }

    PreviewHover {
        id: hover
        card: card
        userId: card.userId
        hovered: card.hovered
        onOpenTitle: function (row) { card.openTitle(row) }
    }

    contentItem: Item {
        Rectangle {
            id: face
            width: parent.width
            height: width * 3 / 2 > parent.height ? parent.height : width * 3 / 2
            anchors.verticalCenter: parent.verticalCenter
            radius: 10
            color: "#2A2A2A"
            clip: true
            scale: card.hovered ? 1.05 : 1
            Behavior on scale { NumberAnimation { duration: 150 } }
            Behavior on anchors.verticalCenterOffset { NumberAnimation { duration: 150 } }
            anchors.verticalCenterOffset: card.hovered ? -10 : 0
            border.width: card.hovered || card.visualFocus ? 3 : 0
            border.color: Theme.amber

            PosterImage {
                anchors.fill: parent
                source: card.view.poster
                spinner: true
                errorColor: "#E53935"
                errorSize: 56
            }
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0.5; color: "transparent" }
                    GradientStop { position: 1.0; color: "#F2000000" }
                }
            }
            Rectangle {
                anchors.fill: parent
                color: "#FFEB3B"
                opacity: card.hovered ? 0.08 : 0
                Behavior on opacity { NumberAnimation { duration: 250 } }
            }
            Column {
                x: 8; y: 8
                spacing: 4
                Chip { text: card.view.progress; fill: "#99000000"; border.color: "#4A148C"; border.width: 1 }
                SeasonChip { visible: card.view.suffix.length > 0; text: card.view.suffix }
            }
            Row {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
                spacing: 6
                Text {
                    width: 50
                    height: 56
                    textFormat: Text.PlainText
                    text: card.rank
                    color: Theme.amber
                    font.family: Theme.fontFamily
                    font.italic: true
                    font.weight: Font.Black
                    font.pixelSize: 48
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 12
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignBottom
                    anchors.bottom: parent.bottom
                }
                Column {
                    width: parent.width - 56
                    anchors.bottom: parent.bottom
                    spacing: 2
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        text: card.view.title
                        color: Theme.amber
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.bold: true
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        visible: text.length > 0
                        textFormat: Text.PlainText
                        text: card.view.nameEn
                        color: Theme.lightGrey
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: card.view.year
                        color: Theme.grey
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                    }
                }
            }
        }
    }
    background: null
}
