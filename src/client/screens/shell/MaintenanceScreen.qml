import QtQuick
import Quillora.Components

// The backend is in maintenance: no actions, the user can only close the window.
BlockingScreen {
    id: screen
    iconName: "build"
    iconSize: 60
    iconGap: 16
    title: "Bảo trì hệ thống"
    titleColor: Theme.amber
    titleSize: 18
    titleGap: 8
    messageSize: 14
}
