pragma Singleton
import QtQuick

// Colours, fonts and sizes shared by every screen.
QtObject {
    readonly property color primary: "#E91E63"
    readonly property color background: "#1A1A1A"
    readonly property color amber: "#FFC107"
    readonly property color lightGrey: "#BDBDBD"
    readonly property color text: "#FFFFFF"
    readonly property string fontFamily: "Roboto"
}
