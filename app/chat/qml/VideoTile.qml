import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// A video in a bubble: a dark tile with a play sign, its length and size, and
// "Download"; a tap opens the video page once the message is stored.
Rectangle {
    id: tile
    objectName: "videoTile"

    property QtObject media: null
    property string msgId: ""
    property bool sending: false
    property real tileWidth: 280
    property real textScale: 1
    readonly property var info: media && msgId !== "" ? media.fileInfo(msgId) : ({})

    width: tileWidth
    height: tileWidth * 0.6
    radius: 12
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: "#1e293b" }
        GradientStop { position: 1; color: "#0b1220" }
    }

    TapHandler {
        enabled: !tile.sending
        onTapped: tile.media.openVideo(tile, tile.msgId)
    }

    Rectangle {
        anchors.centerIn: parent
        width: 54; height: 54; radius: 27
        color: "#40ffffff"
        border.color: "#66ffffff"
        Icon { anchors.centerIn: parent; anchors.horizontalCenterOffset: 2; name: "play"; color: "white"; size: 26 }
    }

    Text {
        objectName: "videoTileLine"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 10
        text: tile.info.videoLine || ""
        color: "white"
        font.weight: Font.Bold
        font.pixelSize: Math.round(12 * tile.textScale)
    }

    ToolButton {
        id: downloadButton
        objectName: "videoTileDownload"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 4
        width: 36; height: 36
        enabled: !tile.sending
        opacity: enabled ? 1 : 0.4
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: "Download"
        background: Rectangle { radius: 18; color: downloadButton.hovered ? "#33ffffff" : "transparent" }
        contentItem: Item { ChatGlyph { anchors.centerIn: parent; name: "download"; color: "white"; size: 20 } }
        onClicked: tile.media.download(tile, tile.msgId)
    }
}
