import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora.Components
import Quillora.Account  // this module's own C++ types

// Sign-in and registration in one form. Success needs no action here: the account switch
// replaces this screen when the user is signed in.
Rectangle {
    id: screen
    required property LoginForm form
    property string supportChatUrl
    color: Theme.background

    function submit() {
        form.submit(emailField.text, passwordField.text, confirmationField.text)
    }

    Component.onCompleted: emailField.forceActiveFocus()

    Connections {
        target: screen.form
        function onDeviceLimitReached() { deviceLimitDialog.open() }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: Math.max(height, card.implicitHeight + 64)
        boundsBehavior: Flickable.StopAtBounds

        Rectangle {
            id: card
            width: Math.min(400, screen.width - 32)
            implicitHeight: column.implicitHeight + 64
            height: implicitHeight
            anchors.centerIn: parent
            radius: 16
            color: Theme.surface

            ColumnLayout {
                id: column
                anchors.fill: parent
                anchors.margins: 32
                spacing: 0

                Wordmark {
                    Layout.alignment: Qt.AlignHCenter
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 16
                    text: screen.form.signInMode ? "Đăng nhập tài khoản" : "Tạo tài khoản mới"
                    color: Theme.lightGrey
                    font.family: Theme.fontFamily
                    font.pixelSize: 18
                }
                FormField {
                    id: emailField
                    Layout.fillWidth: true
                    Layout.topMargin: 32
                    label: "Email"
                    iconName: "email"
                    inputMethodHints: Qt.ImhEmailCharactersOnly
                    error: screen.form.emailError
                    enabled: !screen.form.busy
                    onAccepted: passwordField.forceActiveFocus()
                }
                FormField {
                    id: passwordField
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    label: "Mật khẩu"
                    iconName: "lock"
                    echoMode: TextInput.Password
                    error: screen.form.passwordError
                    enabled: !screen.form.busy
                    onAccepted: screen.form.signInMode ? screen.submit() : confirmationField.forceActiveFocus()
                }
                FormField {
                    id: confirmationField
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    visible: !screen.form.signInMode
                    label: "Xác nhận mật khẩu"
                    iconName: "lock"
                    echoMode: TextInput.Password
                    error: screen.form.confirmationError
                    enabled: !screen.form.busy
                    onAccepted: screen.submit()
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    visible: screen.form.errorLine.length > 0
                    text: screen.form.errorLine
                    color: Theme.red
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                FilledButton {
                    id: submitButton
                    Layout.fillWidth: true
                    Layout.topMargin: 24
                    text: screen.form.signInMode ? "ĐĂNG NHẬP" : "ĐĂNG KÝ"
                    busy: screen.form.busy
                    onClicked: screen.submit()
                }
                ActionButton {
                    id: modeSwitch
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 24
                    enabled: !screen.form.busy
                    Accessible.name: screen.form.signInMode ? "Đăng ký ngay" : "Đăng nhập"
                    contentItem: Text {
                        textFormat: Text.StyledText
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        color: Theme.lightGrey
                        opacity: modeSwitch.enabled ? 1 : 0.5
                        text: (screen.form.signInMode ? "Chưa có tài khoản? " : "Đã có tài khoản? ")
                              + "<b><u><font color='" + Theme.amber + "'>"
                              + (screen.form.signInMode ? "Đăng ký ngay" : "Đăng nhập") + "</font></u></b>"
                    }
                    onClicked: {
                        screen.form.switchMode()
                        confirmationField.text = ""
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 16
                    text: screen.form.versionText
                    color: Theme.faintGrey
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }
        }
    }

    DeviceLimitDialog {
        id: deviceLimitDialog
        supportChatUrl: screen.supportChatUrl
        onClosed: screen.form.deviceLimitDialogClosed()
    }
}
