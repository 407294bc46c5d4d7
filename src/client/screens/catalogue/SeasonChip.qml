import QtQuick

// The part-suffix chip ("Season 2"): white on an orange gradient.
Chip {
    gradientFill: true
    gradientFrom: "#FF9800"
    gradientTo: "#FF5722"
}
