import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Components
import Quillora.Account
import Quillora.Catalogue
import Quillora.Title
import Quillora.Shell  // this module's own C++ types

// The signed-in window frame: the top bar with wordmark, search box, sync button, six tabs,
// bell, account and sign-out, and the six pages below (one visible at a time).
Rectangle {
    id: frame
    required property MainScaffold scaffold
    required property CharacterModel character
    required property AuthService auth
    required property NewEpisodeTracker newEpisodes
    property string supportChatUrl
    signal noticeRequested(string text, int milliseconds, string kind)
    signal characterPageRequested()
    color: Theme.background
    // A window un-maximised on an earlier screen is maximised again.
    Component.onCompleted: if (frame.Window.window) frame.Window.window.showMaximized()

    readonly property bool hasNewEpisodes: newEpisodes.badgedCodes.length > 0
    // What the red dot of the favourites tab and the bell says to a screen reader.
    readonly property string newEpisodesText: "Có tập mới"
    readonly property var tabLabels: ["Trang Chủ", "HH Trung Quốc", "Anime", "Cửa Hàng", "Phim Yêu Thích", "Lịch Sử"]

    Connections {
        target: frame.scaffold
        function onNotice(text, milliseconds, kind) { frame.noticeRequested(text, milliseconds, kind) }
    }

    Rectangle {
        id: topBar
        width: parent.width
        height: 60
        color: Theme.topBar
        z: 1

        // Narrow windows get a more compact bar instead of overlapping controls.
        TopBarLayout {
            id: barFit
            barWidth: topBar.width
            tabTextWidth: tabMetrics.advanceWidth
            wordmarkTextWidth: wordmarkMetrics.advanceWidth
        }
        TextMetrics { id: tabMetrics; font.family: Theme.fontFamily; font.pixelSize: 14; font.bold: true; text: frame.tabLabels.join("") }
        TextMetrics { id: wordmarkMetrics; font.family: Theme.fontFamily; font.pixelSize: 30; font.bold: true; text: "Quillora" }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            spacing: 0
            visible: !frame.scaffold.searchMode

            Wordmark {
                Layout.alignment: Qt.AlignVCenter
                fontSize: barFit.wordmarkSize
                imageHeight: barFit.emblemShown ? 60 : 0
                spacing: barFit.emblemShown ? 8 : 0
            }
            Item { Layout.preferredWidth: 16 }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                SearchBox {
                    scaffold: frame.scaffold
                    anchors.centerIn: parent
                    width: Math.min(500, parent.width)
                }
            }
            Item {
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                ProgressRing {
                    anchors.centerIn: parent
                    visible: frame.scaffold.syncing
                    width: 22; height: 22; thickness: 3
                    color: Theme.text
                }
                IconButton {
                    anchors.fill: parent
                    visible: !frame.scaffold.syncing
                    iconName: "sync"
                    opacity: frame.scaffold.cooldown ? 0.4 : 1
                    tip: frame.scaffold.cooldown ? "Vui lòng chờ để đồng bộ lại" : "Đồng bộ dữ liệu từ Cloud"
                    onClicked: frame.scaffold.pressSync()
                }
            }
            Item { Layout.preferredWidth: 16 }
            Repeater {
                model: frame.tabLabels
                TabLabel {
                    required property int index
                    required property string modelData
                    text: modelData
                    leftPadding: barFit.tabPadding
                    rightPadding: barFit.tabPadding
                    current: frame.scaffold.currentTab === index
                    dot: index === 4 && frame.hasNewEpisodes
                    onClicked: frame.scaffold.selectTab(index)
                }
            }
            IconButton {
                iconName: "notifications"
                tip: "Thông báo phim mới"
                dot: frame.hasNewEpisodes
                onClicked: frame.scaffold.selectTab(4)
            }
            Item { Layout.preferredWidth: 24 }
            ActionButton {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                Accessible.name: "Tài khoản"
                ToolTip.visible: hovered
                ToolTip.text: "Tài khoản"
                contentItem: Item {
                    Rectangle {
                        width: 28; height: 28; radius: 14
                        color: Theme.grey
                        anchors.centerIn: parent
                        clip: true
                        Image {
                            anchors.fill: parent
                            visible: frame.auth.photoUrl.length > 0
                            source: frame.auth.photoUrl
                            fillMode: Image.PreserveAspectCrop
                        }
                        Icon {
                            anchors.centerIn: parent
                            visible: frame.auth.photoUrl.length === 0
                            name: "person"
                            size: 20
                        }
                    }
                }
                onClicked: frame.characterPageRequested()
            }
            IconButton {
                iconName: "logout"
                ink: Theme.lightRed
                tip: "Đăng xuất"
                enabled: !frame.scaffold.signingOut
                onClicked: frame.scaffold.signOut()
            }
            Item { Layout.preferredWidth: 8 }
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 16
            visible: frame.scaffold.searchMode
            IconButton {
                iconName: "arrow_back"
                tip: "Thoát tìm kiếm"
                onClicked: frame.scaffold.leaveSearch()
            }
            SearchBox { scaffold: frame.scaffold; Layout.fillWidth: true }
        }
    }

    StackLayout {
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        currentIndex: frame.scaffold.currentTab
        // Nothing below the search results or the title screen reacts to the pointer.
        visible: overlays.depth === 0 && !frame.scaffold.searchMode
        onCurrentIndexChanged: MemoryRelief.pageLeft(frame.Window.window)
        HomePage {
            userId: frame.character.userId
            onTabRequested: function (index) { frame.scaffold.selectTab(index) }
            onOpenTitle: function (row) { frame.openTitle(row, "") }
            onOpenTitleByCode: function (code, row) { frame.openTitle(row || {}, code) }
        }
        PageLoader {
            page: 1
            sourceComponent: ChineseAnimationCategoryScreen {
                userId: frame.character.userId
                onOpenTitle: function (row) { frame.openTitle({}, row.code) }
            }
        }
        PageLoader {
            page: 2
            sourceComponent: AnimeCategoryScreen {
                userId: frame.character.userId
                onOpenTitle: function (row) { frame.openTitle({}, row.code) }
            }
        }
        PageLoader {
            page: 3
            sourceComponent: ShopPane {}
        }
        PageLoader {
            page: 4
            sourceComponent: FavouritesScreen {
                userId: frame.character.userId
                onOpenTitle: function (row) { frame.openTitle({}, row.code) }
            }
        }
        PageLoader {
            id: historyPage
            page: 5
            sourceComponent: WatchHistoryScreen {
                onOpenTitleByCode: function (code) { frame.openTitle({}, code) }
                onNoticeRequested: function (text, milliseconds, kind) { frame.noticeRequested(text, milliseconds, kind) }
            }
        }
    }

    // The home page comes with the frame; the other five are created in the background once
    // the frame is on screen (or at once when their tab is chosen first), then kept.
    property bool pagesCreated: false
    Connections {
        target: frame.Window.window
        enabled: !frame.pagesCreated
        function onFrameSwapped() { frame.pagesCreated = true }
    }
    component PageLoader: Loader {
        required property int page
        active: frame.pagesCreated || frame.scaffold.currentTab === page
        asynchronous: true
    }

    // Search mode: the results over the current page, reloaded in place for a new query.
    Loader {
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        active: frame.scaffold.searchMode
        visible: overlays.depth === 0
        onActiveChanged: if (!active) MemoryRelief.pageLeft(frame.Window.window)
        sourceComponent: SearchResultsScreen {
            query: frame.scaffold.query
            userId: frame.character.userId
            onOpenTitle: function (row) { frame.openTitle({}, row.code) }
            onNotice: function (text, milliseconds, kind) { frame.noticeRequested(text, milliseconds, kind) }
        }
    }

    // Title screens and the genre pages pushed from their genre chips, over the whole frame.
    function openTitle(row, code) {
        overlays.push(titleScreen, { row: row, code: code, supportChatUrl: frame.supportChatUrl })
    }
    // StackView never pops its last page: that one is cleared.
    function closeOverlay() {
        if (overlays.depth > 1)
            overlays.pop()
        else
            overlays.clear()
        MemoryRelief.pageLeft(frame.Window.window)
    }
    StackView {
        id: overlays
        anchors.fill: parent
        z: 2
        visible: depth > 0
        focus: depth > 0
        // The page on top takes the keyboard once it is shown (Escape closes it).
        onCurrentItemChanged: Qt.callLater(function () { if (overlays.currentItem) overlays.currentItem.forceActiveFocus() })
        pushEnter: null
        pushExit: null
        popEnter: null
        popExit: null
    }
    Component {
        id: titleScreen
        TitleDetailScreen {
            onClosed: {
                frame.closeOverlay()
                if (historyPage.item)
                    historyPage.item.titleClosed(overlays.depth)
            }
            onGenreRequested: function (genre) { overlays.push(genrePage, { genre: genre }) }
        }
    }
    Component {
        id: genrePage
        GenreResultsPage {
            userId: frame.character.userId
            onClosed: frame.closeOverlay()
            onOpenTitle: function (row) { frame.openTitle({}, row.code) }
            onNotice: function (text, milliseconds, kind) { frame.noticeRequested(text, milliseconds, kind) }
        }
    }

    component IconButton: ActionButton {
        id: button
        property string iconName
        property string tip
        property color ink: Theme.text
        property bool dot: false
        implicitWidth: 48
        implicitHeight: 48
        Accessible.name: tip
        Accessible.description: dot ? frame.newEpisodesText : ""
        ToolTip.visible: hovered && tip.length > 0
        ToolTip.text: tip
        contentItem: Item {
            Icon {
                anchors.centerIn: parent
                name: button.iconName
                color: button.ink
                opacity: button.enabled ? 1 : 0.4
            }
            Rectangle {
                visible: button.dot
                width: 8; height: 8; radius: 4
                color: Theme.red
                x: parent.width / 2 + 6
                y: parent.height / 2 - 12
            }
        }
        background: Rectangle {
            radius: width / 2
            color: button.hovered ? "#22FFFFFF" : "transparent"
            border.width: button.visualFocus ? 2 : 0
            border.color: Theme.amber
        }
    }

    component TabLabel: ActionButton {
        id: tab
        property bool current: false
        property bool dot: false
        implicitHeight: 36
        leftPadding: 12
        rightPadding: 12
        Layout.rightMargin: 4
        Accessible.name: text
        Accessible.role: Accessible.PageTab
        // A screen reader hears which tab is shown, and the red dot.
        Accessible.selectable: true
        Accessible.selected: current
        Accessible.description: dot ? frame.newEpisodesText : ""
        contentItem: Text {
            textFormat: Text.PlainText
            text: tab.text
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.bold: tab.current
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 8
            color: tab.current ? "#99000000" : "transparent"
            border.width: tab.current ? 1.5 : (tab.visualFocus ? 1 : 0)
            border.color: "#FFD54F"
            gradient: tab.current ? null : goldGradient
            Gradient {
                id: goldGradient
                orientation: Gradient.Vertical
                GradientStop { position: 0; color: tab.hovered ? "#66B8860B" : "#33B8860B" }
                GradientStop { position: 1; color: tab.hovered ? "#66FFD54F" : "#33FFD54F" }
            }
            Rectangle {
                visible: tab.dot
                width: 8; height: 8; radius: 4
                color: Theme.red
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 2
            }
        }
    }
}
