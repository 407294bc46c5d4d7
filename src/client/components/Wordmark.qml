import QtQuick

// The product's wordmark: "Quillora" in coloured runs, beside the emblem.
Row {
    id: wordmark
    property real fontSize: 30
    property real imageHeight: 60
    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: "Quillora"

    Text {
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.StyledText
        font.family: Theme.fontFamily
        font.pixelSize: wordmark.fontSize
        font.bold: true
        text: "<font color='#E91E63'>Qu</font><font color='#FF7043'>ill</font><font color='#FFC107'>ora</font>"
    }
    Image {
        anchors.verticalCenter: parent.verticalCenter
        source: "qrc:/assets/images/verod.png"
        height: wordmark.imageHeight
        width: height
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }
}
