import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// A compact row of the side column: rank, small poster, title, season chip and progress.
AbstractButton {
    id: item
    property int rank: 1
    property var row: ({})
    signal tapped(var row)
    readonly property var view: CatalogueRules.rankedRow(row)

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitHeight: Math.max(75, texts.implicitHeight)
    Accessible.role: Accessible.Button
    Accessible.name: view.suffix.length > 0 ? view.title + " " + view.suffix : view.title
    Accessible.description: view.progress
    Accessible.onPressAction: tapped(row)
    Keys.onReturnPressed: tapped(row)
    Keys.onEnterPressed: tapped(row)
    onClicked: tapped(row)

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    background: Rectangle {
        radius: 6
        color: item.hovered ? "#14FFFFFF" : "transparent"
        border.width: item.visualFocus ? 2 : 0
        border.color: Theme.amber
    }
    contentItem: Row {
        spacing: 8
        Text {
            width: 40
            height: 75
            textFormat: Text.PlainText
            text: item.rank
            color: item.hovered ? Theme.amber : "white"
            font.family: Theme.fontFamily
            font.italic: true
            font.weight: Font.Black
            font.pixelSize: 28
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        Rectangle {
            width: 50; height: 75
            radius: 4
            color: "#2A2A2A"
            clip: true
            PosterImage { anchors.fill: parent; source: item.view.poster; errorSize: 20 }
        }
        Column {
            id: texts
            width: item.width - 40 - 50 - 16
            spacing: 4
            anchors.verticalCenter: parent.verticalCenter
            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: item.view.title
                color: item.hovered ? Theme.amber : "white"
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.bold: true
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
            }
            Row {
                spacing: 6
                SeasonChip { visible: item.view.suffix.length > 0; text: item.view.suffix }
                Text {
                    textFormat: Text.PlainText
                    text: item.view.progress
                    color: Theme.lightGrey
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }
}
