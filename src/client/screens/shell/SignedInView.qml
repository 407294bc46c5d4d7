import QtQuick
import Quillora.Components
import Quillora.Account
import Quillora.Shell  // this module's own C++ types

// The signed-in area on screen: the sync loading view, then the account error, the night
// closure or the main frame; the character page opens over the frame.
Item {
    id: view
    required property SignedInArea area
    required property AuthService auth
    required property NewEpisodeTracker newEpisodes
    property string supportChatUrl
    property bool characterPageOpen: false
    signal noticeRequested(string text, int milliseconds, string kind)
    readonly property bool ready: area.state === SignedInArea.Ready

    LoadingView {
        anchors.fill: parent
        visible: view.area.state === SignedInArea.Loading
        text: "Đang đồng bộ dữ liệu..."
    }
    Loader {
        anchors.fill: parent
        active: view.area.state === SignedInArea.Failed
        sourceComponent: AccountErrorScreen { onSignOutRequested: view.auth.requestSignOut() }
    }
    Loader {
        anchors.fill: parent
        active: view.ready && view.area.nightClosed
        sourceComponent: NightClosureScreen {
            supportChatUrl: view.supportChatUrl
            onSignOutRequested: view.auth.requestSignOut()
        }
    }
    Loader {
        anchors.fill: parent
        active: view.ready && !view.area.nightClosed
        sourceComponent: MainScaffoldView {
            scaffold: view.area.scaffold
            character: view.area.character
            auth: view.auth
            newEpisodes: view.newEpisodes
            supportChatUrl: view.supportChatUrl
            onNoticeRequested: (text, milliseconds, kind) => view.noticeRequested(text, milliseconds, kind)
            onCharacterPageRequested: view.characterPageOpen = true
        }
        onLoaded: Qt.callLater(view.area.scaffold.firstFrameShown)
    }
    // The page takes the keyboard while it shows, and gives it back to the control that
    // opened it (the account button).
    property Item focusBeforeCharacterPage: null
    onCharacterPageOpenChanged: {
        if (characterPageOpen) {
            focusBeforeCharacterPage = Window.activeFocusItem
        } else if (focusBeforeCharacterPage) {
            focusBeforeCharacterPage.forceActiveFocus()
            focusBeforeCharacterPage = null
        }
    }
    Loader {
        anchors.fill: parent
        active: view.characterPageOpen && view.ready && !view.area.nightClosed
        sourceComponent: CharacterPage {
            character: view.area.character
            onBack: view.characterPageOpen = false
        }
        onLoaded: item.forceActiveFocus()
    }
}
