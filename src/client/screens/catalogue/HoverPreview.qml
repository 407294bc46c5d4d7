import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// The floating preview a poster card opens after a hover: image, titles, "Xem ngay", the
// favourite and information buttons, chips and a collapsible description.
Rectangle {
    id: preview
    property var row: ({})
    property string userId
    readonly property var view: CatalogueRules.preview(row)
    readonly property bool hovered: hoverHandler.hovered
    property bool descriptionShown: false
    signal watchRequested()
    signal dismissed()
    signal favouriteToggled(bool favourite)

    width: CatalogueRules.previewWidth
    height: content.implicitHeight + 16
    radius: 10
    color: "#1E1E1E"
    border.color: "#33FFFFFF"
    z: 1000
    scale: 0.8
    transformOrigin: Item.Top
    Accessible.role: Accessible.Dialog
    Accessible.name: view.title

    Component.onCompleted: {
        favourite.load()
        scaleIn.start()
    }

    function dismiss() {
        scaleIn.stop()
        scaleOut.start()
    }

    NumberAnimation { id: scaleIn; target: preview; property: "scale"; to: 1; duration: 300; easing.type: Easing.OutCubic }
    NumberAnimation {
        id: scaleOut
        target: preview; property: "scale"; to: 0.8; duration: 300; easing.type: Easing.InCubic
        onFinished: { preview.dismissed(); preview.destroy() }
    }

    HoverHandler { id: hoverHandler }

    PreviewDescription {
        id: description
        row: preview.row
    }

    FavouriteToggle {
        id: favourite
        code: preview.view.code
        userId: preview.userId
        onFavouriteChanged: function (value) { preview.favouriteToggled(value) }
    }

    Column {
        id: content
        x: 8; y: 8
        width: parent.width - 16
        spacing: 8

        Rectangle {
            width: parent.width
            height: width * 9 / 16
            color: "black"
            radius: 6
            PosterImage {
                anchors.fill: parent
                source: preview.view.image
                fillMode: Image.PreserveAspectFit
                errorColor: "#E53935"
            }
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: preview.view.title
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.bold: true
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            visible: text.length > 0
            textFormat: Text.PlainText
            text: preview.view.nameEn
            color: Theme.grey
            font.family: Theme.fontFamily
            font.pixelSize: 12
            elide: Text.ElideRight
        }
        Row {
            spacing: 8
            FilledButton {
                text: "Xem ngay"
                iconName: "play_arrow"
                implicitHeight: 36
                fontSize: 14
                onClicked: preview.watchRequested()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
            RoundButton {
                id: heart
                objectName: "favouriteButton"
                width: 36; height: 36
                Accessible.name: favourite.favourite ? "Bỏ yêu thích" : "Yêu thích"
                Accessible.role: Accessible.Button
                Accessible.onPressAction: favourite.toggle()
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: favourite.toggle()
                Keys.onReturnPressed: favourite.toggle()
                Keys.onEnterPressed: favourite.toggle()
                background: Rectangle { radius: 18; color: heart.hovered ? "#44FFFFFF" : "#22FFFFFF"; border.width: heart.visualFocus ? 2 : 0; border.color: Theme.amber }
                contentItem: Item {
                    ProgressRing { anchors.centerIn: parent; width: 18; height: 18; thickness: 2; visible: favourite.busy; color: "white" }
                    Icon {
                        anchors.centerIn: parent
                        visible: !favourite.busy
                        name: favourite.favourite ? "favorite" : "favorite_border"
                        color: favourite.favourite ? "#E53935" : "white"
                        size: 20
                    }
                }
            }
            RoundButton {
                id: info
                width: 36; height: 36
                Accessible.name: "Giới thiệu"
                Accessible.role: Accessible.Button
                Accessible.onPressAction: preview.descriptionShown = !preview.descriptionShown
                ToolTip.visible: hovered
                ToolTip.text: "Giới thiệu"
                onClicked: preview.descriptionShown = !preview.descriptionShown
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle { radius: 18; color: info.hovered ? "#44FFFFFF" : "#22FFFFFF"; border.width: info.visualFocus ? 2 : 0; border.color: Theme.amber }
                contentItem: Icon {
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    name: "info"
                    size: 20
                    color: preview.descriptionShown ? Theme.amber : "white"
                }
            }
        }
        Flow {
            width: parent.width
            spacing: 6
            Chip {
                visible: preview.view.progress.length > 0
                text: preview.view.progress
                fill: "white"
                ink: "black"
            }
            Chip {
                visible: preview.view.suffix.length > 0
                text: preview.view.suffix
                border.color: "white"
                border.width: 1
            }
            Chip {
                text: preview.view.status
                border.color: preview.view.statusComplete ? "#43A047" : "#E53935"
                border.width: 1
            }
            Chip {
                text: preview.view.year
                border.color: Theme.grey
                border.width: 1
            }
        }
        Item {
            width: parent.width
            height: preview.descriptionShown ? Math.min(descriptionColumn.implicitHeight, 150) : 0
            clip: true
            Behavior on height { NumberAnimation { duration: 300 } }
            Column {
                id: descriptionColumn
                width: parent.width
                spacing: 6
                Rectangle { width: parent.width; height: 1; color: "#33FFFFFF" }
                Text {
                    text: "Giới thiệu"
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.bold: true
                }
                ScrollView {
                    width: parent.width
                    height: Math.min(descriptionText.implicitHeight, 120)
                    ScrollBar.vertical.policy: descriptionText.implicitHeight > 120 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                    Text {
                        id: descriptionText
                        width: preview.width - 32
                        textFormat: Text.PlainText
                        text: description.text
                        color: Theme.lightGrey
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        lineHeight: 1.5
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
