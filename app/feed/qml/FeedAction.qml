import QtQuick
import Quelmo

// One action of a post's action row: icon and label side by side, centred, with
// a rounded tap highlight. Without `tappable` it does nothing. Placed by hand,
// with the highlight made visible only while pressed: a row of cards makes
// thousands of these.
Item {
    id: action
    property string icon
    property string label
    property color color: "#667781"
    property bool tappable: true
    property real textScale: 1
    signal tapped()

    implicitHeight: 40

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: 18
        visible: area.pressed && action.tappable
        color: "#14000000"
    }
    FeedIcon {
        id: glyph
        x: Math.round((action.width - width - 6 - text.width) / 2)
        y: Math.round((action.height - height) / 2)
        name: action.icon
        size: 21
        color: action.color
    }
    Text {
        id: text
        objectName: "actionLabel"
        x: glyph.x + glyph.width + 6
        y: Math.round((action.height - height) / 2)
        text: action.label
        textFormat: Text.PlainText
        font.family: "Inter"
        font.pixelSize: Math.round(13.5 * action.textScale)
        font.weight: Font.DemiBold
        color: action.color
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: action.tappable
        onClicked: action.tapped()
    }
}
