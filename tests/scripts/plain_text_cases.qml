import QtQuick
import QtQuick.Controls

// Cases for scripts/check-plain-text: each line it must report ends with "// flagged".
Item {
    id: root
    property string a
    property bool flag
    Text { text: "a literal" }
    Text { text: qsTr("a translated literal") }
    Text { text: root.a } // flagged
    Text { textFormat: Text.PlainText; text: root.a }
    Text {
        id: multiLine
        text: root.flag // flagged
              ? root.a
              : "b"
        color: "red"
    }
    Text { text: { return root.a } } // flagged
    Text { text: root.a; textFormat: Text.AutoText } // flagged
    Text { text: "<b>" + "own markup" + "</b>"; textFormat: Text.StyledText }
    Label { text: root.a; font.bold: true } // flagged
    Column { Text { text: "a" + root.a } } // flagged
    Item { property string brace: "}"; Text { text: root.a } } // flagged
    Repeater { model: 2; delegate: Text { text: root.a } } // flagged
    states: [ State { PropertyChanges { target: multiLine; text: root.a } } ]
    function notAnObject() { const o = { text: root.a }; return o }
    Button { text: root.a } // flagged
    Button { text: "a literal" }
    Button { text: root.a; contentItem: Text { textFormat: Text.PlainText; text: root.a } }
    Dialog { title: root.a } // flagged
    Dialog { title: root.a; header: null }
    Item { ToolTip.text: root.a }
    component Rich: Text { textFormat: Text.RichText }
    component Sort: MenuItem { checkable: true }
    component Plain: Text { textFormat: Text.PlainText }
    component Bare: Text {}
    Rich { text: "<i>own markup</i>" }
    Sort { text: root.a } // flagged
    Plain { text: root.a }
    Bare { text: root.a } // flagged
    component Badge: Rectangle {
        property alias text: label.text
        property alias plainText: plainLabel.text
        Text { id: label } // flagged
        Text { id: plainLabel; textFormat: Text.PlainText }
        Text { id: shown; text: "a literal" }
        Item { property string copy: shown.text }
    }
}
