import QtQuick
import QtQuick.Controls

// The base of every button of the client: a screen reader finds it by its name as a push
// button, and its accessible press, Enter, Return and Space each do what a click does.
AbstractButton {
    id: control

    function activate() {
        if (enabled)
            clicked()
    }

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: control.activate()
    Keys.onReturnPressed: control.activate()
    Keys.onEnterPressed: control.activate()
}
