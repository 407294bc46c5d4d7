import QtQuick
import QtQuick.Controls
import Quillora.Components
import Quillora.Catalogue  // this module's own C++ types

// A category page: a bar of two section tabs over both sections' lists, created together;
// the hidden one keeps its titles and scroll position.
Rectangle {
    id: page
    property string pageName
    // Two {label, title, type, group}.
    required property var sections
    property string userId
    property int currentIndex: 0
    // row: a card row, which holds only what cards show; the title screen opens by its code.
    signal openTitle(var row)
    color: Theme.background
    Accessible.role: Accessible.Pane
    Accessible.name: pageName

    Rectangle {
        id: tabBar
        width: parent.width
        height: 60
        color: "#1F2937"
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            spacing: 8
            Accessible.role: Accessible.PageTabList
            Accessible.name: page.pageName
            Repeater {
                model: page.sections
                SectionTab {
                    required property int index
                    required property var modelData
                    text: modelData.label
                    selected: page.currentIndex === index
                    onClicked: page.currentIndex = index
                }
            }
        }
    }

    // Every section stays loaded, hidden while another is shown, keeping its titles and scroll
    // position. (A stack layout showed the section its repeater built last over the chosen one.)
    Item {
        anchors.top: tabBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        Repeater {
            model: page.sections
            GenericMovieScreen {
                required property var modelData
                required property int index
                anchors.fill: parent
                visible: index === page.currentIndex
                section: modelData
                userId: page.userId
                onOpenTitle: function (row) { page.openTitle(row) }
            }
        }
    }

    component SectionTab: ActionButton {
        id: tab
        property bool selected: false
        implicitHeight: 40
        leftPadding: 20
        rightPadding: 20
        Accessible.role: Accessible.PageTab
        Accessible.checkable: true
        Accessible.checked: selected
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        contentItem: Text {
            textFormat: Text.PlainText
            text: tab.text
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.bold: true
            color: tab.selected ? Theme.amber : Theme.text
            verticalAlignment: Text.AlignVCenter
            Behavior on color { ColorAnimation { duration: 200 } }
        }
        background: Rectangle {
            radius: 8
            color: tab.selected ? "#374151" : "transparent"
            border.width: tab.visualFocus ? 2 : 0
            border.color: Theme.amber
            Behavior on color { ColorAnimation { duration: 200 } }
        }
    }
}
