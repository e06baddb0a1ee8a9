import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// A document in a bubble: its kind's sign, its name, ending and size, the
// "Checked" mark and "Download".
Rectangle {
    id: tile
    objectName: "fileTile"

    property QtObject media: null
    property string msgId: ""
    property bool sending: false
    property real textScale: 1
    readonly property var info: media && msgId !== "" ? media.fileInfo(msgId) : ({})
    readonly property color kind: info.color !== undefined ? info.color : "#475569"

    implicitWidth: 250
    implicitHeight: 68
    radius: 12
    color: Qt.rgba(kind.r, kind.g, kind.b, 0.08)
    border.color: Qt.rgba(kind.r, kind.g, kind.b, 0.25)
    border.width: 1

    Rectangle {
        id: signBox
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 40; height: 40; radius: 10
        color: tile.kind
        ChatGlyph { anchors.centerIn: parent; name: tile.info.sign || "file"; color: "white"; size: 22; stroke: 1.8 }
    }

    Column {
        id: texts
        anchors.left: signBox.right
        anchors.leftMargin: 10
        anchors.right: downloadButton.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "fileTileName"
            width: parent.width
            text: tile.info.name || ""
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            color: "#111b21"
            font.family: "Inter"
            font.weight: Font.DemiBold
            font.pixelSize: Math.round(13.5 * tile.textScale)
        }
        Row {
            spacing: 6
            Text {
                objectName: "fileTileLine"
                visible: text !== ""
                text: tile.info.line || ""
                color: "#667781"
                font.pixelSize: Math.round(11.5 * tile.textScale)
                anchors.verticalCenter: parent.verticalCenter
            }
            Row {
                spacing: 2
                anchors.verticalCenter: parent.verticalCenter
                ChatGlyph { name: "shield"; color: "#16a34a"; size: 13; stroke: 1.8; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    objectName: "fileTileChecked"
                    text: "Checked"
                    color: "#16a34a"
                    font.pixelSize: Math.round(11.5 * tile.textScale)
                    font.weight: Font.Medium
                }
            }
        }
    }

    ToolButton {
        id: downloadButton
        objectName: "fileDownload"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 40; height: 40
        enabled: !tile.sending
        opacity: enabled ? 1 : 0.35
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: "Download"
        background: Rectangle { radius: 20; color: downloadButton.hovered ? Qt.rgba(tile.kind.r, tile.kind.g, tile.kind.b, 0.12) : "transparent" }
        contentItem: Item { ChatGlyph { anchors.centerIn: parent; name: "download"; color: tile.kind; size: 22 } }
        onClicked: tile.media.download(tile, tile.msgId)
    }
}
