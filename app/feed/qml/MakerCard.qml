import QtQuick
import Quelmo

// One input card of the video maker: a frosted panel that opens, when it has a
// title, with a small tinted icon, the title and a grey side text at the right.
GlassBox {
    id: card
    property string title
    property string icon
    property color tint: "#8b5cf6"
    property string side
    property real textScale: 1
    default property alias body: column.data

    radius: 22
    padding: 14
    implicitHeight: column.implicitHeight + 28

    Column {
        id: column
        width: card.width - 28
        spacing: 10
        Item {
            visible: card.title !== ""
            width: parent.width
            height: 30
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Rectangle {
                    visible: card.icon !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    height: 28
                    radius: 14
                    color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.15)
                    Icon { anchors.centerIn: parent; name: card.icon; size: 16; color: card.tint }
                }
                Text {
                    objectName: "makerCardTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.title
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.weight: Font.Bold
                    font.pixelSize: Math.round(15 * card.textScale)
                    color: "#111b21"
                }
            }
            Text {
                objectName: "makerCardSide"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: card.side !== ""
                text: card.side
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: Math.round(13 * card.textScale)
                color: "#667781"
            }
        }
    }
}
