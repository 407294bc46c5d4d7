import QtQml
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Components
import Quillora.Player
import Quillora.Title  // this module's own C++ types

// The title screen: media area (cover or embedded player), favourite and report buttons,
// information, format and notice panels, the episode panel and the related parts. Opened
// with a row (cards) or a code (history, previews).
Rectangle {
    id: screen
    property var row: ({})
    property string code
    property string supportChatUrl
    signal closed()
    signal genreRequested(string genre)
    color: Theme.background
    focus: true
    Accessible.role: Accessible.Pane
    Accessible.name: model.title.name_vi || "Thông tin phim"

    readonly property TitleScreenModel model: TitleScreenModel {}
    readonly property var title: model.title
    // The opening benchmark times the first frame after this line.
    LoggingCategory { id: timing; name: "quillora.title"; defaultLogLevel: LoggingCategory.Warning }
    Component.onCompleted: {
        console.debug(timing, "title screen created")
        model.open(row, code)
    }

    // A page pushed over this one (genre results) pauses the playback; popping it resumes nothing.
    StackView.onDeactivated: model.pauseWhileCovered()
    StackView.onActivated: model.uncover()

    function leave() {
        model.close()
        closed()
    }
    Keys.onEscapePressed: leave()

    // The full-screen player page, over the whole window; one at a time.
    function openFullScreen() {
        if (screen.model.session !== null && fullScreenPage.status === Loader.Null)
            fullScreenPage.sourceComponent = fullScreenComponent
    }
    Loader {
        id: fullScreenPage
        parent: screen.Window.window ? screen.Window.window.contentItem : screen
        anchors.fill: parent
        z: 900
        focus: status === Loader.Ready
        onLoaded: item.forceActiveFocus()
    }
    Component {
        id: fullScreenComponent
        FullscreenPlayerPage {
            session: screen.model.session
            onCloseRequested: fullScreenPage.sourceComponent = undefined
        }
    }
    Connections {
        target: screen.model.session
        function onFullScreenRequested() { screen.openFullScreen() }
        function onNoticeRequested(text) { notices.show(text, 4000, "info") }
    }
    NoticeHost { id: notices }

    Connections {
        target: screen.model
        function onMessage(text, isError) { screen.dialog("message").showMessage(text, isError) }
        function onScrollToTopRequested() { scrollUp.restart() }
        function onVipRequired() { screen.dialog("vip").open() }
    }

    // The dialogs are built on first use: most visits show none.
    property var dialogs: ({})
    function dialog(name) {
        if (!dialogs[name])
            dialogs[name] = ({ message: messageDialog, vip: vipDialog, resume: resumeDialog })[name].createObject(screen)
        return dialogs[name]
    }
    readonly property bool resumeOffered: model.resumeText.length > 0
    onResumeOfferedChanged: if (resumeOffered) dialog("resume")

    NumberAnimation {
        id: scrollUp
        target: page
        property: "contentY"
        to: 0
        duration: 400
        easing.type: Easing.OutCubic
    }

    Rectangle {
        id: titleBar
        width: parent.width
        height: 56
        color: Theme.topBar
        z: 1
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 8
            spacing: 8
            ScreenButton {
                iconName: "arrow_back"
                tip: "Quay lại"
                onClicked: screen.leave()
            }
            Wordmark { fontSize: 22; imageHeight: 36; anchors.verticalCenter: parent.verticalCenter }
        }
    }

    Text {
        anchors.centerIn: parent
        visible: screen.model.loadFailed
        text: "Không thể tải thông tin phim."
        color: Theme.lightGrey
        font.pixelSize: 16
    }

    Flickable {
        id: page
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: !screen.model.loadFailed
        contentHeight: body.height + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            y: 24
            width: page.width
            spacing: 16

            Rectangle {
                id: media
                width: screen.model.mediaWidth(screen.width)
                height: width * 9 / 16
                anchors.horizontalCenter: parent.horizontalCenter
                radius: 12
                color: "#000000"
                clip: true
                Accessible.role: Accessible.Pane
                Accessible.name: "Khu vực phát"

                // The whole cover answers a tap, not only its play icon.
                ActionButton {
                    id: cover
                    objectName: "cover"
                    anchors.fill: parent
                    visible: !screen.model.playerShown
                    Accessible.name: "Phát"
                    onClicked: screen.model.tapCover()
                    background: Item {
                        Image {
                            anchors.fill: parent
                            source: screen.title.cover_art || ""
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                        }
                        Rectangle { anchors.fill: parent; color: "#4D000000" }
                    }
                    contentItem: Item {
                        Rectangle {
                            anchors.centerIn: parent
                            width: 96; height: 96
                            radius: 48
                            color: "transparent"
                            border.width: cover.visualFocus ? 3 : 0
                            border.color: Theme.amber
                            Icon { anchors.centerIn: parent; name: "play_circle_filled"; size: 96 }
                        }
                    }
                    ScreenButton {
                        visible: screen.model.signedIn
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: 16
                        busy: screen.model.favouriteBusy
                        iconName: screen.model.isFavourite ? "favorite" : "favorite_border"
                        ink: screen.model.isFavourite ? Theme.red : Theme.text
                        tip: screen.model.isFavourite ? "Gỡ khỏi yêu thích" : "Thêm vào yêu thích"
                        round: true
                        onClicked: screen.model.toggleFavourite()
                    }
                }

                Loader {
                    id: embeddedPlayer
                    anchors.fill: parent
                    active: screen.model.session !== null && screen.model.session.player !== null
                    visible: screen.model.playerShown
                    sourceComponent: PlayerView {
                        id: embeddedView
                        session: screen.model.session
                        onFullScreenToggleRequested: screen.openFullScreen()
                        onCloseRequested: embeddedView.model.close()
                    }
                }

                Loader {
                    anchors.fill: parent
                    active: screen.model.preparing
                    sourceComponent: Rectangle {
                        color: "#99000000"
                        Column {
                            anchors.centerIn: parent
                            spacing: 12
                            StepSpinner { anchors.horizontalCenter: parent.horizontalCenter; running: true }
                            Text {
                                text: "Đang lấy thông tin phim..."
                                color: Theme.text
                                font.italic: true
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                    }
                }

                // Rounds the corners of whatever the area shows (a clip is square): a frame in
                // the page's colour whose inner edge is the area's rounded outline.
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -media.radius
                    radius: 2 * media.radius
                    color: "transparent"
                    border.width: media.radius
                    border.color: Theme.background
                }
            }

            Row {
                width: media.width
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                FilledButton {
                    width: (parent.width - 12) / 2
                    iconName: "favorite"
                    text: screen.model.isFavourite ? "Đã Thích" : "Thêm vào Yêu Thích"
                    fill: screen.model.isFavourite ? Theme.red : "#4B5563"
                    ink: Theme.text
                    fontSize: 14
                    busy: screen.model.favouriteBusy && screen.model.signedIn
                    Accessible.onPressAction: clicked()
                    onClicked: screen.model.toggleFavourite()
                }
                FilledButton {
                    width: (parent.width - 12) / 2
                    iconName: "chat"
                    text: "Báo Lỗi Phim"
                    fill: "#4B5563"
                    ink: Theme.text
                    fontSize: 14
                    Accessible.onPressAction: clicked()
                    onClicked: Qt.openUrlExternally(screen.supportChatUrl)
                }
            }

            // The panels: built over the frames after the page's first one, which shows the
            // title bar, the media area and the two buttons at once.
            Loader {
                x: 24
                width: parent.width - 48
                asynchronous: true
                sourceComponent: GridLayout {
                    objectName: "panels"
                    columns: screen.model.twoColumnBody(page.width) ? 2 : 1
                    columnSpacing: 24
                    rowSpacing: 24

                    InformationPanel {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 3
                        Layout.alignment: Qt.AlignTop
                        model: screen.model
                        onGenreRequested: function (genre) { screen.genreRequested(genre) }
                    }

                    Column {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 7
                        Layout.alignment: Qt.AlignTop
                        spacing: 24

                        NoticePanel {
                            width: parent.width
                            model: screen.model
                            supportChatUrl: screen.supportChatUrl
                        }

                        Card {
                            width: parent.width
                            EpisodePanel {
                                width: parent.width
                                model: screen.model.episodes
                            }
                        }

                        Card {
                            width: parent.width
                            visible: screen.model.linkedTitles.length > 0
                            Column {
                                width: parent.width
                                spacing: 12
                                Text {
                                    text: "Phần Liên Quan"
                                    color: Theme.gold
                                    font.bold: true
                                    font.pixelSize: 18
                                    Accessible.role: Accessible.Heading
                                    Accessible.name: text
                                }
                                Grid {
                                    id: linkedGrid
                                    columns: Math.max(2, Math.min(4, Math.floor(parent.width / 130)))
                                    spacing: 12
                                    readonly property real cardWidth: (parent.width - (columns - 1) * spacing) / columns
                                    Repeater {
                                        model: screen.model.linkedTitles
                                        ActionButton {
                                            id: linkedCard
                                            objectName: "linkedCard"
                                            required property var modelData
                                            width: linkedGrid.cardWidth
                                            height: width / 0.65
                                            Accessible.name: modelData.name_vi || ""
                                            onClicked: screen.model.switchTitle(modelData)
                                            background: Rectangle {
                                                radius: 8
                                                color: "#111827"
                                                clip: true
                                                border.width: linkedCard.visualFocus ? 2 : 0
                                                border.color: Theme.amber
                                                Image {
                                                    anchors.fill: parent
                                                    anchors.bottomMargin: 36
                                                    source: linkedCard.modelData.thumbnail_1 || linkedCard.modelData.cover_art || ""
                                                    fillMode: Image.PreserveAspectCrop
                                                    asynchronous: true
                                                }
                                                Text {
                                                    anchors.bottom: parent.bottom
                                                    width: parent.width
                                                    padding: 6
                                                    textFormat: Text.PlainText
                                                    text: linkedCard.modelData.name_vi || ""
                                                    color: Theme.text
                                                    elide: Text.ElideRight
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: messageDialog
        MessageDialog {}
    }

    Component {
        id: vipDialog
        Dialog {
            id: dialog
            modal: true
            anchors.centerIn: Overlay.overlay
            title: "Yêu Cầu VIP"
            background: Rectangle { color: "#2D3748"; radius: 12 }
            header: Text { textFormat: Text.PlainText; text: dialog.title; padding: 20; color: Theme.amber; font.bold: true; font.pixelSize: 18 }
            contentItem: Text {
                text: "Bạn cần nâng cấp tài khoản VIP để xem các tập tiếp theo."
                color: Theme.text
                wrapMode: Text.WordWrap
            }
            footer: DialogButtonBox {
                background: null
                FilledButton { text: "Đóng"; fontSize: 14; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            }
        }
    }

    Component {
        id: resumeDialog
        Dialog {
            id: dialog
            modal: true
            visible: screen.model.resumeText.length > 0
            anchors.centerIn: Overlay.overlay
            title: "Tiếp tục xem?"
            closePolicy: Popup.NoAutoClose
            background: Rectangle { color: "#2D3748"; radius: 12 }
            header: Text { textFormat: Text.PlainText; text: dialog.title; padding: 20; color: Theme.text; font.bold: true; font.pixelSize: 18 }
            contentItem: Text { textFormat: Text.PlainText; text: screen.model.resumeText; color: Theme.lightGrey; wrapMode: Text.WordWrap }
            footer: DialogButtonBox {
                background: null
                FilledButton {
                    text: "Không"
                    fill: "#4B5563"
                    ink: Theme.text
                    fontSize: 14
                    Accessible.onPressAction: clicked()
                    onClicked: screen.model.declineResume()
                }
                FilledButton {
                    text: "Có"
                    fontSize: 14
                    Accessible.onPressAction: clicked()
                    onClicked: screen.model.acceptResume()
                }
            }
        }
    }

    component Card: Rectangle {
        default property alias content: inner.data
        height: inner.childrenRect.height + 40
        radius: 12
        color: Theme.surface
        Item {
            id: inner
            x: 20; y: 20
            width: parent.width - 40
        }
    }

    component ScreenButton: AbstractButton {
        id: button
        property string iconName
        property string tip
        property color ink: Theme.text
        property bool round: false
        property bool busy: false
        implicitWidth: 44
        implicitHeight: 44
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: tip
        Accessible.onPressAction: clicked()
        ToolTip.visible: hovered && tip.length > 0
        ToolTip.text: tip
        contentItem: Item {
            Icon { anchors.centerIn: parent; name: button.iconName; color: button.ink; visible: !button.busy }
            Loader { anchors.fill: parent; active: button.busy; sourceComponent: BusyIndicator {} }
        }
        background: Rectangle {
            radius: 22
            color: button.round ? "#80000000" : button.hovered ? "#22FFFFFF" : "transparent"
            border.width: button.visualFocus ? 2 : 0
            border.color: Theme.amber
        }
    }
}
