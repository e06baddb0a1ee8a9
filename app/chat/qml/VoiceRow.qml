import QtQuick
import Quelmo

// A voice message: play or pause, the wave filling in as it plays, the time.
Item {
    id: row
    objectName: "voiceRow"

    property QtObject media: null
    property string msgId: ""
    property int secs: 0
    property color tint: "#667781"
    property real textScale: 1
    readonly property QtObject player: media ? media.player : null
    readonly property var wave: media && msgId !== "" ? media.waveOf(msgId) : []
    readonly property bool current: player !== null && player.currentKey === msgId
    readonly property real total: current && player.duration > 0 ? player.duration : secs * 1000
    readonly property real progress: current && total > 0 ? Math.max(0, Math.min(1, player.position / total)) : 0
    readonly property int shownSecs: !current || (!player.playing && player.position === 0) ? secs
                                                                                                  : Math.floor(player.position / 1000)

    width: 230
    height: 44

    Item {
        id: button
        objectName: "voiceButton"
        width: 40; height: 40
        anchors.verticalCenter: parent.verticalCenter
        Spinner { anchors.centerIn: parent; visible: row.current && row.player.loading; width: 22; height: 22 }
        ChatGlyph {
            anchors.centerIn: parent
            visible: !(row.current && row.player.loading)
            name: row.current && row.player.playing ? "pause" : ""
            color: "#54656f"
            size: 26
            stroke: 2.6
        }
        Icon {
            anchors.centerIn: parent
            visible: !(row.current && (row.player.loading || row.player.playing))
            name: "play"
            color: "#54656f"
            size: 26
        }
        TapHandler { onTapped: row.media.toggleVoice(row, row.msgId) }
    }

    Row {
        id: bars
        objectName: "voiceWave"
        anchors.left: button.right
        anchors.leftMargin: 4
        anchors.right: time.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        height: 32
        spacing: 1.5
        readonly property real barWidth: row.wave.length > 0 ? Math.max(1, (width - spacing * (row.wave.length - 1)) / row.wave.length) : 2
        Repeater {
            model: row.wave
            delegate: Rectangle {
                required property int index
                required property var modelData
                anchors.verticalCenter: parent.verticalCenter
                width: bars.barWidth
                height: modelData
                radius: width / 2
                color: index / row.wave.length < row.progress ? "#00a884"
                                                             : Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.45)
            }
        }
    }

    Text {
        id: time
        objectName: "voiceTime"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: Math.floor(row.shownSecs / 60) + ":" + (row.shownSecs % 60 < 10 ? "0" : "") + (row.shownSecs % 60)
        color: row.tint
        font.pixelSize: Math.round(12 * row.textScale)
    }
}
