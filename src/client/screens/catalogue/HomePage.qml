import QtQuick
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// The home page: the trending carousel, the legend, the two grids of recent titles and, on
// wide pages, the side column; rebuilt on every catalogue change and on pull-to-refresh.
ScrollPageFrame {
    id: page
    property string userId
    signal openTitle(var row)
    signal openTitleByCode(string code, var row)
    // selectTab of the main frame.
    signal tabRequested(int index)

    readonly property HomeViewModel model: HomeViewModel {
        userId: page.userId
        Component.onCompleted: rebuild()
    }
    onRefreshRequested: model.rebuild()

    Item {
        id: content
        width: CatalogueRules.contentWidth(page.width, page.height)
        x: (page.width - width) / 2
        height: body.height + 48
        Accessible.role: Accessible.Pane
        Accessible.name: "Trang Chủ"

        Column {
            id: body
            x: 24; y: 24
            width: content.width - 48

            SectionHeading { text: "ĐANG THỊNH HÀNH"; image: "qrc:/assets/images/flame.png" }
            Item { width: 1; height: 16 }
            TrendingCarousel {
                id: carousel
                width: body.width
                height: 480
                block: page.model.trending
                userId: page.userId
                onScreen: page.visible && page.contentY < carousel.y + carousel.height + 24
                onOpenTitle: function (row) { page.openTitle(row) }
            }
            Item { width: 1; height: 64 }
            LegendPanel {
                width: Math.min(900, body.width)
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Item { width: 1; height: 64 }
            Row {
                id: lower
                readonly property bool withSide: CatalogueRules.showsSideColumn(content.width)
                width: body.width
                spacing: withSide ? 32 : 0
                Column {
                    width: lower.width - (lower.withSide ? 32 + 320 : 0)
                    spacing: 64
                    TitleGridSection {
                        width: parent.width
                        heading: "Phim Mới Cập Nhật"
                        block: page.model.latest
                        userId: page.userId
                        onOpenTitle: function (row) { page.openTitle(row) }
                        onMoreRequested: page.tabRequested(1)
                    }
                    TitleGridSection {
                        width: parent.width
                        heading: "Movies và Animes"
                        block: page.model.moviesAndAnimes
                        userId: page.userId
                        onOpenTitle: function (row) { page.openTitle(row) }
                        onMoreRequested: page.tabRequested(2)
                    }
                }
                SideColumn {
                    visible: lower.withSide
                    width: 320
                    model: page.model
                    onOpenTitle: function (row) { page.openTitle(row) }
                    onOpenByCode: function (code, row) { page.openTitleByCode(code, row) }
                }
            }
        }
    }
}
