import QtQuick
import QtQuick.Window
import Quelmo

// A video post's tile: its poster (a dark box when it cannot be had), with a play
// badge while the video is off. No moving picture is drawn: the poster stays while
// the video plays. A tap switches the video on or off.
Item {
    id: tile
    objectName: "feedVideoTile"

    property QtObject store: null
    property QtObject navigator: null
    property var media: ({})
    property bool on: false
    readonly property bool failed: playback.failed
    readonly property alias playback: playback
    signal toggled(bool on)

    VideoPlayback {
        id: playback
        store: tile.store
        navigator: tile.navigator
        item: tile
        url: tile.media && tile.media.url ? tile.media.url : ""
        active: tile.on
    }

    Rectangle {
        anchors.fill: parent
        color: "#1f2c34"
    }
    FeedPicture {
        id: poster
        objectName: "feedPoster"
        anchors.fill: parent
        store: tile.store
        url: tile.media && tile.media.poster ? tile.media.poster : ""
        decodeWidth: Math.round(width * Screen.devicePixelRatio)
        cover: true
    }
    Rectangle {
        objectName: "feedVideoBadge"
        visible: !tile.on || tile.failed
        anchors.centerIn: parent
        width: 58
        height: 58
        radius: 29
        color: "#8c000000"
        FeedIcon {
            anchors.centerIn: parent
            name: tile.failed ? "error" : "playFilled"
            size: 28
            color: "#ffffff"
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: tile.toggled(!tile.on)
    }
}
