import QtQuick
import QtTest
import Quillora.Title

// The version tabs follow the panel's model: a title switch rebuilds the tabs, and the bar
// moving its own index meanwhile must not overwrite the default tab the model chose.
Item {
    id: root
    width: 900
    height: 600

    EpisodePanel {
        id: panel
        width: 860
        model: testPanel.model
    }

    function title(code, versions) {
        const access = {}
        const labels = {}
        for (const id in versions) {
            access[id] = versions[id].vip ? "vip" : "free"
            const keys = []
            for (let i = 1; i <= versions[id].episodes; ++i)
                keys.push(String(i))
            labels["available_label_" + id] = keys
        }
        return { code: code, name_vi: "Phim " + code, season: "1",
                 versions_json: JSON.stringify(access), available_labels: JSON.stringify(labels) }
    }

    // Two free versions of 12: the second is the default.
    readonly property var twoFree: title("A", { vietsub: { episodes: 12 }, thuyet_minh: { episodes: 12 } })
    // Free versions of 3 and 5, a VIP one of 10: the VIP one is the default.
    readonly property var threeTabs: title("B", { vietsub: { episodes: 3 }, thuyet_minh: { episodes: 5 },
                                                  long_tieng: { vip: true, episodes: 10 } })
    readonly property var oneTab: title("C", { vietsub: { episodes: 2 } })

    function tabBar(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.contentModel !== undefined && child.currentIndex !== undefined && child.position !== undefined)
                return child
            const found = tabBar(child)
            if (found)
                return found
        }
        return null
    }

    TestCase {
        name: "EpisodePanelTabs"
        when: windowShown

        function checkedTabs(bar) {
            const checked = []
            for (let i = 0; i < bar.count; ++i) {
                if (bar.itemAt(i).checked)
                    checked.push(i)
            }
            return checked
        }

        // Shows each title in turn and checks that its default tab is the one selected.
        function test_titleSwitchLandsOnTheDefaultTab_data() {
            return [
                { tag: "two free, then three tabs", titles: [root.twoFree, root.threeTabs], tabs: 3, selected: 2 },
                { tag: "three tabs, then two free", titles: [root.threeTabs, root.twoFree], tabs: 2, selected: 1 },
                { tag: "three tabs, then one", titles: [root.threeTabs, root.oneTab], tabs: 1, selected: 0 },
                { tag: "one, then two free", titles: [root.oneTab, root.twoFree], tabs: 2, selected: 1 },
            ]
        }
        function test_titleSwitchLandsOnTheDefaultTab(data) {
            const bar = root.tabBar(panel)
            verify(bar !== null)
            for (const row of data.titles) {
                testPanel.show(row)
                wait(0)
            }
            compare(bar.count, data.tabs)
            compare(panel.model.selectedTab, data.selected)
            compare(bar.currentIndex, data.selected)
            compare(checkedTabs(bar), [data.selected])
        }

        function test_aTapChoosesTheTabAndTheNextTitleItsDefault() {
            const bar = root.tabBar(panel)
            testPanel.show(root.threeTabs)
            wait(0)
            compare(panel.model.selectedTab, 2)
            mouseClick(bar.itemAt(0))
            compare(panel.model.selectedTab, 0)
            compare(bar.currentIndex, 0)
            bar.itemAt(1).Accessible.pressAction()
            compare(panel.model.selectedTab, 1)
            compare(bar.currentIndex, 1)

            testPanel.show(root.twoFree)
            wait(0)
            compare(panel.model.selectedTab, 1)
            compare(bar.currentIndex, 1)
        }
    }
}
