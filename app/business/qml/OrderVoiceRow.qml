import QtQuick
import Quelmo

// A voice message of the order chat, 210 wide: play or pause, the progress bar
// and the time. It reads the page's one player.
Item {
    id: voice
    objectName: "orderVoiceRow"

    property QtObject chatState: null
    property string voiceKey
    property int secs: 0
    property bool pending: false
    signal tapped()

    readonly property QtObject player: chatState ? chatState.player : null
    readonly property bool active: player !== null && player.currentKey === voiceKey && !pending
    readonly property bool playing: active && player.playing
    readonly property bool loading: active && player.loading
    readonly property real length: active && player.duration >= 1 ? player.duration : secs * 1000
    readonly property real progress: active && length > 0 ? Math.max(0, Math.min(1, player.position / length)) : 0
    readonly property real shownSecs: active && player.duration >= 1 ? Math.floor(player.duration / 1000) : secs

    width: 210
    height: 40

    Item {
        id: button
        objectName: "orderVoicePlay"
        width: 36
        height: 36
        anchors.verticalCenter: parent.verticalCenter
        Spinner { anchors.centerIn: parent; visible: voice.loading; width: 22; height: 22 }
        OrderGlyph {
            anchors.centerIn: parent
            visible: !voice.loading
            name: voice.playing ? "pause" : "play"
            color: voice.pending ? "#aebac1" : "#00a884"
            size: 26
        }
        TapHandler {
            enabled: !voice.pending
            onTapped: voice.tapped()
        }
    }

    Rectangle {
        objectName: "orderVoiceBar"
        anchors.left: button.right
        anchors.leftMargin: 6
        anchors.right: time.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        height: 4
        radius: 2
        color: "#d1d7db"
        Rectangle {
            objectName: "orderVoiceProgress"
            width: parent.width * voice.progress
            height: parent.height
            radius: 2
            color: "#00a884"
        }
    }

    Text {
        id: time
        objectName: "orderVoiceTime"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: voice.chatState ? voice.chatState.mmss(voice.shownSecs) : ""
        color: "#667781"
        font.family: "Inter"
        font.pixelSize: 12
    }
}
