pragma Singleton
import QtQuick

// Colours, fonts and sizes shared by every screen.
QtObject {
    readonly property color primary: "#E91E63"
    readonly property color background: "#1A1A1A"
    readonly property color surface: "#1F2937"
    readonly property color dialog: "#2D3748"
    readonly property color topBar: "#1C2526"
    readonly property color field: "#2D3135"
    readonly property color amber: "#FFC107"
    readonly property color gold: "#FFD700"
    readonly property color red: "#E53935"
    readonly property color lightRed: "#EF9A9A"
    readonly property color orange: "#FB8C00"
    readonly property color green: "#43A047"
    readonly property color lightGrey: "#BDBDBD"
    readonly property color grey: "#9E9E9E"
    readonly property color faintGrey: "#616161"
    readonly property color text: "#FFFFFF"
    readonly property string fontFamily: "Roboto"
    readonly property string iconFamily: "Material Icons"
}
