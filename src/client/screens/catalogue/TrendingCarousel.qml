import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// The "ĐANG THỊNH HÀNH" carousel: pages of ranking cards that advance every 10 seconds
// while the carousel is on screen.
Item {
    id: carousel
    required property RowBlock block
    property string userId
    // Set by the page: false while the carousel is scrolled off or its page is hidden.
    property bool onScreen: true
    signal openTitle(var row)
    readonly property var pages: CatalogueRules.carouselPages(block.rows, Window.width > 0 ? Window.width : width)
    readonly property bool autoAdvancing: advance.running
    readonly property int currentPage: list.currentIndex
    implicitHeight: 480

    onPagesChanged: restartTimer()
    Component.onCompleted: restartTimer()

    function restartTimer() {
        advance.stop()
        if (pages.length > 1)
            advance.start()
        list.currentIndex = Math.min(list.currentIndex, Math.max(0, pages.length - 1))
    }

    Timer {
        id: advance
        interval: 10000
        repeat: true
        onTriggered: {
            if (!carousel.onScreen || !carousel.visible || list.count === 0)
                return
            list.currentIndex = (list.currentIndex + 1) % list.count
        }
    }

    ListView {
        id: list
        anchors.fill: parent
        visible: !carousel.block.loading && carousel.pages.length > 0
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 600
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // By count, as the home grids: a rebuild gives the pages' cards their new rows in
        // place, so a card keeps its open preview and the keyboard focus.
        model: carousel.pages.length
        keyNavigationEnabled: false
        Accessible.role: Accessible.List
        Accessible.name: "ĐANG THỊNH HÀNH"
        delegate: Item {
            id: pageItem
            required property int index
            // Past the end for a moment when the pages shrink, before the page goes.
            readonly property var cards: carousel.pages[index] || []
            width: list.width
            height: list.height
            Accessible.role: Accessible.ListItem
            Accessible.name: "Trang " + (index + 1)
            Row {
                anchors.fill: parent
                Repeater {
                    model: pageItem.cards.length
                    Item {
                        id: slot
                        required property int index
                        readonly property var card: pageItem.cards[index] || ({ rank: 0, row: ({}) })
                        width: list.width / pageItem.cards.length
                        height: list.height
                        RankingCard {
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            anchors.topMargin: 12
                            anchors.bottomMargin: 12
                            rank: slot.card.rank
                            row: slot.card.row
                            userId: carousel.userId
                            onOpenTitle: function (row) { carousel.openTitle(row) }
                            onActiveFocusChanged: if (activeFocus) list.currentIndex = pageItem.index
                        }
                    }
                }
            }
        }
    }
    ProgressRing {
        anchors.centerIn: parent
        visible: carousel.block.loading && carousel.block.rows.length === 0
    }
    Text {
        anchors.centerIn: parent
        visible: !carousel.block.loading && carousel.pages.length === 0
        textFormat: Text.PlainText
        text: carousel.block.failed ? carousel.block.error : "Không có phim thịnh hành."
        color: Theme.grey
        font.family: Theme.fontFamily
        font.pixelSize: 16
    }
}
