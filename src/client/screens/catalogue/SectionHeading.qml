import QtQuick

// A section heading: bold 22-point gradient text above a 40 by 2.5 bar in the same gradient.
Column {
    id: heading
    property string text
    property string image
    spacing: 6
    Accessible.role: Accessible.Heading
    Accessible.name: text

    Row {
        spacing: 8
        Image {
            visible: heading.image.length > 0
            source: heading.image
            width: 28; height: 28
            sourceSize.width: 56; sourceSize.height: 56
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }
        GradientText { text: heading.text; pixelSize: 22 }
    }
    Rectangle {
        width: 40; height: 2.5
        radius: 1
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "#EABB7A" }
            GradientStop { position: 1; color: "#FF80AB" }
        }
    }
}
