import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Components

// Shown instead of the main window when start-up cannot continue.
ApplicationWindow {
    title: "Quillora"
    visible: true
    width: 520
    height: 200
    color: "#1A1A1A"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: "Quillora không thể khởi động.\n\n" + startupError
            wrapMode: Text.Wrap
            color: "#FFFFFF"
        }
        FilledButton {
            Layout.alignment: Qt.AlignRight
            text: "OK"
            onClicked: Qt.exit(1)
        }
    }
    onClosing: Qt.exit(1)
}
