import QtQuick

// A card's corner ribbons, stacked downwards from the top-right corner in the order given
// ("new", "remake", "quality").
Column {
    id: stack
    property var ribbons: []
    spacing: 2
    // Counted rather than listed: a recycled card with as many ribbons keeps its ribbons and
    // only changes their texts.
    Repeater {
        model: stack.ribbons.length
        CornerRibbon {
            required property int index
            readonly property string kind: stack.ribbons[index] ?? ""
            line1: kind === "new" ? "TẬP" : kind === "remake" ? "Remake" : "HQ"
            line2: kind === "new" ? "MỚI" : kind === "quality" ? "10 bit" : ""
            ink: kind === "remake" ? "#EABB7A" : "white"
            fill: kind === "remake" ? "#2E7D32" : "#C62828"
            pulsing: kind === "new"
            implicitWidth: kind === "remake" ? 50 : 40
        }
    }
}
