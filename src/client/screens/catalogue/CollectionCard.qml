import QtQuick
import QtQuick.Controls
import Quillora.Components

// A collection of titles sharing a linked key: a stacked poster, the item count and the
// collection title. A tap hands the items and the title to the host.
AbstractButton {
    id: card
    // {title, items, count, thumbnail, code}: a collection entry.
    property var entry: ({})
    // A list that keeps its entries itself gives them without their items and, for the items,
    // a function giving the whole entry, called on a tap.
    property var entrySource: null
    signal openCollection(var items, string title)

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: entry.title
    Accessible.description: entry.count + " phần"
    Accessible.onPressAction: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    onClicked: activate()
    function activate() {
        const whole = entrySource ? entrySource() : entry
        card.openCollection(whole.items, whole.title)
    }

    contentItem: Item {
        CoverArtWidget {
            x: 4; y: -4
            width: parent.width; height: parent.height
            opacity: 0.5
            url: card.entry.thumbnail
            identity: card.entry.code + "_bg"
        }
        Rectangle {
            anchors.fill: parent
            color: "#2A2A2A"
            radius: 8
            clip: true
            border.width: card.visualFocus || card.hovered ? 2 : 0
            border.color: Theme.amber
            CoverArtWidget { anchors.fill: parent; url: card.entry.thumbnail; identity: card.entry.code }
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0.5; color: "transparent" }
                    GradientStop { position: 1.0; color: "#F2000000" }
                }
            }
            Icon { x: 8; y: 8; name: "folder"; color: Theme.amber }
            Chip {
                anchors.right: parent.right
                anchors.margins: 8
                y: 8
                text: card.entry.count + " phần"
                fill: Theme.amber
                ink: "black"
            }
            Text {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
                textFormat: Text.PlainText
                text: card.entry.title
                color: Theme.amber
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.bold: true
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
            }
        }
    }
    background: null
}
