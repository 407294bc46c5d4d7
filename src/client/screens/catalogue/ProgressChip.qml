import QtQuick

// The episode progress chip: white on a purple-to-navy gradient.
Chip {
    gradientFill: true
    gradientFrom: "#330066"
    gradientTo: "#000066"
}
