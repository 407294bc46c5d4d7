import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// A related part of the same work: poster with progress and season chips, full title below.
AbstractButton {
    id: card
    property var row: ({})
    signal tapped(var row)
    readonly property var view: CatalogueRules.linkedCard(row)

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: view.title
    Accessible.onPressAction: tapped(row)
    Keys.onReturnPressed: tapped(row)
    Keys.onEnterPressed: tapped(row)
    onClicked: tapped(row)

    contentItem: Column {
        spacing: 6
        Rectangle {
            width: parent.width
            height: parent.height - title.height - 6
            radius: 8
            color: "#2A2A2A"
            clip: true
            border.width: card.visualFocus ? 2 : 0
            border.color: Theme.amber
            CoverArtWidget { anchors.fill: parent; url: card.view.poster; identity: card.view.imageKey }
            ProgressChip { x: 6; y: 6; text: card.view.progress }
            Chip {
                visible: card.view.suffix.length > 0
                anchors.right: parent.right
                anchors.margins: 6
                y: 6
                text: card.view.suffix
                fill: "#E65100"
            }
        }
        Text {
            id: title
            width: parent.width
            textFormat: Text.PlainText
            text: card.view.title
            color: Theme.amber
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.bold: true
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    background: null
}
