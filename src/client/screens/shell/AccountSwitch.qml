import QtQuick
import Quillora.Components
import Quillora.Account
import Quillora.Shell  // this module's own C++ types

// Follows the authentication state: loading, the sign-in screen, the signed-in area, or
// the account error screen.
Item {
    id: accountSwitch
    required property QtObject shell  // the AppShell: services and factories
    required property bool firstRun
    signal noticeRequested(string text, int milliseconds, string kind)
    readonly property AuthService auth: shell.authService
    readonly property var status: auth.status

    LoadingView {
        anchors.fill: parent
        visible: accountSwitch.status === AuthService.Authenticating
                 || (accountSwitch.status === AuthService.Authenticated && !accountSwitch.auth.signedIn)
    }
    Loader {
        anchors.fill: parent
        active: accountSwitch.status === AuthService.Unauthenticated
        sourceComponent: LoginScreen {
            form: accountSwitch.shell.createLoginForm(this)
            supportChatUrl: accountSwitch.shell.supportChatUrl
        }
    }
    Loader {
        anchors.fill: parent
        active: accountSwitch.status === AuthService.Authenticated && accountSwitch.auth.signedIn
        sourceComponent: SignedInView {
            area: accountSwitch.shell.createSignedInArea(accountSwitch.firstRun, this)
            auth: accountSwitch.auth
            newEpisodes: accountSwitch.shell.newEpisodes
            supportChatUrl: accountSwitch.shell.supportChatUrl
            onNoticeRequested: (text, milliseconds, kind) => accountSwitch.noticeRequested(text, milliseconds, kind)
        }
    }
    Loader {
        anchors.fill: parent
        active: accountSwitch.status === AuthService.AuthFailed
        sourceComponent: AccountErrorScreen { onSignOutRequested: accountSwitch.auth.requestSignOut() }
    }
}
