import QtQuick
import QtQuick.Controls
import QtTest
import Quillora.Title

// The title screen's keyboard and layout behaviour on a title opened from a row: its second
// part lies in the test database; nobody is signed in, so starts and favourites only answer
// with their messages.
Item {
    id: root
    width: 1300
    height: 900

    readonly property var row: ({
        code: "part-1", name_vi: "Phần Một", linked: "k", season: "1",
        genres: "Hành Động, Phiêu Lưu",
        versions_json: '{"Vietsub": "free", "Thuyet_Minh": "vip"}',
        available_labels: '{"available_label_Vietsub": ["1", "2", "3"], "available_label_Thuyet_Minh": ["1", "2"]}'
    })

    Component {
        id: screenComponent
        TitleDetailScreen { width: root.width; height: root.height; row: root.row }
    }

    TestCase {
        id: test
        name: "TitleScreen"
        when: windowShown

        property var screen: null

        SignalSpy { id: messages; signalName: "message" }
        SignalSpy { id: genres; signalName: "genreRequested" }

        function init() {
            root.width = 1300
            screen = createTemporaryObject(screenComponent, root)
            messages.target = screen.model
            genres.target = screen
            messages.clear()
            genres.clear()
            tryVerify(() => !screen.model.linkedLoading && findChild(screen, "linkedCard") !== null
                      && named(screen, "Tập 1") !== null, 5000, "the panels, the episodes and the related part")
        }

        // The first item under `item` whose accessible name is `name`.
        function named(item, name) {
            if (item.Accessible && item.Accessible.name === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = named(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function lastMessage() {
            return messages.signalArguments[messages.count - 1][0]
        }

        // Return and Enter do what a click does, on every kind of control of the screen.
        function test_enter_and_return_act_like_a_click_data() {
            const rows = []
            const controls = [
                { what: "episode button", named: "Tập 1", effect: "start" },
                { what: "season pill", object: "seasonPill", effect: "menu" },
                { what: "order button", object: "orderButton", effect: "order" },
                { what: "cover", object: "cover", effect: "cover" },
                { what: "related card", object: "linkedCard", effect: "switch" },
                { what: "genre chip", named: "Thể loại Hành Động", effect: "genre" }
            ]
            for (const control of controls) {
                for (const key of [{ name: "Return", code: Qt.Key_Return }, { name: "Enter", code: Qt.Key_Enter }])
                    rows.push(Object.assign({ tag: control.what + ", " + key.name, key: key.code }, control))
            }
            return rows
        }
        function test_enter_and_return_act_like_a_click(data) {
            const control = data.object ? findChild(screen, data.object) : named(screen, data.named)
            verify(control !== null, "no " + data.what)
            control.forceActiveFocus()
            verify(control.activeFocus)
            const newestFirst = screen.model.episodes.newestFirst
            keyClick(data.key)
            switch (data.effect) {
            case "start":
                compare(messages.count, 1)
                compare(lastMessage(), "Vui lòng đăng nhập để xem phim.")
                break
            case "menu":
                tryVerify(() => findChild(screen, "seasonMenu").opened)
                findChild(screen, "seasonMenu").close()
                break
            case "order":
                compare(screen.model.episodes.newestFirst, !newestFirst)
                break
            case "cover":
                compare(messages.count, 1)
                compare(lastMessage(), "Vui lòng chọn một tập ở bên dưới.")
                break
            case "switch":
                tryVerify(() => screen.model.title.code === "part-2", 5000)
                break
            case "genre":
                compare(genres.count, 1)
                compare(genres.signalArguments[0][0], "Hành Động")
                break
            }
        }

        // The whole cover answers a tap, not only the play icon at its centre; the message
        // comes in the title screen's dark dialog.
        function test_a_tap_anywhere_on_the_cover() {
            const cover = findChild(screen, "cover")
            mouseClick(cover, 40, cover.height - 40)
            compare(messages.count, 1)
            compare(lastMessage(), "Vui lòng chọn một tập ở bên dưới.")
            const dialog = screen.dialogs.message
            tryVerify(() => dialog.opened)
            compare(String(findChild(dialog, "messageBackground").color), "#2d3748")
            dialog.close()
        }

        // The body's width inside its margins is 48 less than the page's.
        function test_two_columns_on_a_page_wider_than_1200_data() {
            return [{ tag: "1200", width: 1200, columns: 1 }, { tag: "1201", width: 1201, columns: 2 },
                    { tag: "1240", width: 1240, columns: 2 }]
        }
        function test_two_columns_on_a_page_wider_than_1200(data) {
            root.width = data.width
            tryCompare(findChild(screen, "panels"), "columns", data.columns)
        }

        // A tab per version, each with its icon; a separator between two tabs, none after the last.
        function test_version_tabs_are_separated() {
            const separators = []
            const collect = (item) => {
                if (item.objectName === "tabSeparator")
                    separators.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    collect(item.children[i])
            }
            tryVerify(() => { separators.length = 0; collect(screen); return separators.length === 2 })
            compare(separators.filter((item) => item.visible).length, 1)
            verify(named(screen, "Free (Vietsub)") !== null)
            verify(named(screen, "VIP (Thuyet Minh)") !== null)
        }

        function test_the_format_panel_starts_with_the_codec_image() {
            const image = findChild(screen, "codecImage")
            verify(image !== null)
            compare(String(image.source), "qrc:/assets/images/codec.png")
            compare(image.height, 48)
        }
    }

    // The notice panel alone, on a screen model whose balance is still loading.
    Component {
        id: noticeComponent
        Column {
            property alias before: before
            property alias panel: panel
            width: 600
            Button { id: before; text: "Trước"; focusPolicy: Qt.StrongFocus }
            NoticePanel {
                id: panel
                width: parent.width
                model: TitleScreenModel {}
                supportChatUrl: "https://t.me/quillora_support"
            }
        }
    }

    TestCase {
        name: "NoticePanel"
        when: windowShown

        function test_the_spinner_runs_while_the_balance_loads() {
            const notice = createTemporaryObject(noticeComponent, root)
            verify(notice.panel.model.noticeLoading)
            const spinner = findChild(notice.panel, "balanceSpinner")
            verify(spinner.running)
            verify(spinner.visible)
        }

        function test_tab_reaches_the_renewal_link() {
            const notice = createTemporaryObject(noticeComponent, root)
            notice.before.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            const link = findChild(notice.panel, "renewalLink")
            verify(link.activeFocus, "the focus is on " + notice.Window.activeFocusItem)
            compare(link.Accessible.role, Accessible.Link)
            compare(link.Accessible.name, "https://t.me/quillora_support")
        }
    }
}
