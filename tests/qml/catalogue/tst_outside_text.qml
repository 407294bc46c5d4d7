import QtQuick
import QtQuick.Controls
import QtTest
import Quillora.Catalogue

// Names, descriptions and collection keys come from the backend: every card and the preview
// draw them as the text they are, tags and all, never as markup.
Item {
    id: root
    width: 1200
    height: 900

    function markup(what) { return "<b>" + what + "</b> <img src=\"http://127.0.0.1:9/" + what + ".png\"> <i>x</i>" }
    readonly property var row: ({
        code: "m1", name_vi: markup("ten"), name_en: markup("english"), year: markup("year"),
        description: markup("description"), linked: markup("linked"), thumbnail_1: ""
    })

    Component { id: titleCard; TitleCard { width: 180; height: 320; row: root.row } }
    Component { id: rankingCard; RankingCard { width: 220; height: 400; rank: 1; row: root.row } }
    Component { id: rankedRow; RankedRow { width: 320; rank: 1; row: root.row } }
    Component { id: linkedCard; LinkedTitleCard { width: 180; height: 300; row: root.row } }
    Component {
        id: collectionCard
        CollectionCard {
            width: 180; height: 300
            entry: CatalogueRules.groupByLinkedKey([root.row, Object.assign({}, root.row, { code: "m2" })])[0]
        }
    }
    Component {
        id: collectionDialog
        CollectionDialog {
            title: "Tuyển Tập " + root.markup("linked")
            items: [root.row]
            Component.onCompleted: open()
        }
    }
    Component {
        id: preview
        HoverPreview { row: root.row; descriptionShown: true }
    }
    Component { id: metricsComponent; TextMetrics {} }

    TestCase {
        name: "OutsideText"
        when: windowShown

        // The Text items below `item` showing a text with tags.
        function textsWithTags(item, found) {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.lineCount !== undefined && child.text.indexOf("<img") >= 0)
                    found.push(child)
                textsWithTags(child, found)
            }
            return found
        }

        function test_tagsDrawnAsText_data() {
            return [
                { tag: "title card", component: titleCard, texts: 2 },
                { tag: "ranking card", component: rankingCard, texts: 3 },
                { tag: "ranked row", component: rankedRow, texts: 1 },
                { tag: "linked title card", component: linkedCard, texts: 1 },
                { tag: "collection card", component: collectionCard, texts: 1 },
                { tag: "collection dialog", component: collectionDialog, texts: 3 },
                { tag: "hover preview", component: preview, texts: 4 }
            ]
        }

        function test_tagsDrawnAsText(data) {
            const shown = createTemporaryObject(data.component, root)
            const popup = shown.opened !== undefined
            if (popup)
                tryCompare(shown, "opened", true)
            const texts = textsWithTags(popup ? shown.contentItem : shown, [])
            compare(texts.length, data.texts, "texts with tags")
            for (const text of texts) {
                const metrics = createTemporaryObject(metricsComponent, root, { font: text.font, text: text.text })
                // As markup, the tags are not drawn and the line is a fraction of this width.
                verify(text.implicitWidth >= 0.9 * metrics.advanceWidth,
                       "drawn as markup: " + text.text + " (" + text.implicitWidth + " of " + metrics.advanceWidth + ")")
            }
        }
    }
}
