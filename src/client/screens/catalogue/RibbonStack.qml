import QtQuick

// A card's corner ribbons, stacked downwards from the top-right corner in the order given
// ("new", "remake", "quality").
Column {
    id: stack
    property var ribbons: []
    spacing: 2
    Repeater {
        model: stack.ribbons
        CornerRibbon {
            required property string modelData
            line1: modelData === "new" ? "TẬP" : modelData === "remake" ? "Remake" : "HQ"
            line2: modelData === "new" ? "MỚI" : modelData === "quality" ? "10 bit" : ""
            ink: modelData === "remake" ? "#EABB7A" : "white"
            fill: modelData === "remake" ? "#2E7D32" : "#C62828"
            pulsing: modelData === "new"
            implicitWidth: modelData === "remake" ? 50 : 40
        }
    }
}
