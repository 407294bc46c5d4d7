import QtQuick
import QtQuick.Controls
import Quillora.Components

// The top of the screen tree: the dark theme, the root gate below it, and the notices and
// dialogs every screen may raise.
ApplicationWindow {
    id: root
    required property QtObject shell  // the AppShell: services and factories
    title: "Quillora"
    visible: false
    minimumWidth: 1024
    minimumHeight: 768
    color: Theme.background
    font.family: Theme.fontFamily
    palette.window: Theme.background
    palette.windowText: Theme.text
    palette.base: Theme.field
    palette.text: Theme.text
    palette.highlight: Theme.primary
    palette.button: Theme.primary
    palette.buttonText: Theme.text
    palette.toolTipBase: "#323232"
    palette.toolTipText: Theme.text
    RootGateView {
        anchors.fill: parent
        // Every ToolTip.text is drawn by the one tooltip the engine shares, whose style label
        // would take markup in a season or item name for markup: it is made plain once, here.
        Component.onCompleted: ToolTip.toolTip.contentItem.textFormat = Text.PlainText
        shell: root.shell
        onNoticeRequested: (text, milliseconds, kind) => notices.show(text, milliseconds, kind)
    }

    NoticeHost { id: notices }
    MessageDialog { id: globalNoticeDialog; buttonText: "Đã hiểu" }

    Connections {
        target: root.shell
        function onNotice(text, milliseconds, kind) { notices.show(text, milliseconds, kind) }
        function onGlobalNotice(title, message) {
            globalNoticeDialog.showMessage(message, false)
            globalNoticeDialog.title = title
        }
    }
}
