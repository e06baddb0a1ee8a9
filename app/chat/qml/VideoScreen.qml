import QtQuick
import QtQuick.Controls.Basic
import QtMultimedia
import Quelmo

// A received video, played from a private temporary file.
Page {
    id: page
    objectName: "videoScreen"

    property alias store: state.store
    property alias message: state.message
    property real textScale: 1
    readonly property bool playing: player.playbackState === MediaPlayer.PlayingState

    background: Rectangle { color: "black" }

    VideoScreenState {
        id: state
        page: page
        Component.onCompleted: open()
    }

    header: ToolBar {
        background: Rectangle { color: "black" }
        height: 56
        ToolButton {
            id: back
            objectName: "videoBack"
            width: 48
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            background: Item {}
            contentItem: Text { text: "←"; color: "white"; font.pixelSize: 22; horizontalAlignment: Text.AlignHCenter }
            onClicked: if (page.StackView.view) page.StackView.view.pop()
        }
        Text {
            objectName: "videoTitle"
            anchors.left: back.right
            anchors.right: download.left
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 8
            text: state.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "white"
            font.family: "Inter"
            font.pixelSize: Math.round(17 * page.textScale)
            font.weight: Font.DemiBold
        }
        ToolButton {
            id: download
            objectName: "videoDownload"
            width: 48
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            ToolTip.visible: hovered
            ToolTip.text: "Download"
            background: Item {}
            contentItem: Text { text: "⤓"; color: "white"; font.pixelSize: 22; horizontalAlignment: Text.AlignHCenter }
            onClicked: state.download()
        }
    }

    MediaPlayer {
        id: player
        objectName: "videoPlayer"
        source: state.error === "" ? state.source : ""
        videoOutput: output
        audioOutput: AudioOutput {}
        onSourceChanged: if (player.source != "") player.play()
        onErrorOccurred: function(error, text) { state.playerFailed(); stop() }
    }

    Text {
        objectName: "videoError"
        visible: state.error !== ""
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: state.error
        textFormat: Text.PlainText
        color: "#ccffffff"
        font.family: "Inter"
        font.pixelSize: Math.round(15 * page.textScale)
    }

    Spinner {
        objectName: "videoSpinner"
        anchors.centerIn: parent
        visible: state.error === "" && (state.source == "" || player.mediaStatus === MediaPlayer.LoadingMedia)
    }

    Item {
        id: frame
        objectName: "videoFrame"
        visible: state.error === "" && state.source != ""
        readonly property real ratio: output.sourceRect.height > 0 ? output.sourceRect.width / output.sourceRect.height : 16 / 9
        anchors.centerIn: parent
        width: Math.min(parent.width, parent.height * ratio)
        height: width / ratio

        VideoOutput {
            id: output
            anchors.fill: parent
            fillMode: VideoOutput.PreserveAspectFit
        }
        MouseArea {
            objectName: "videoTapArea"
            anchors.fill: parent
            onClicked: page.playing ? player.pause() : player.play()
        }
        Rectangle {
            objectName: "videoPlaySign"
            visible: !page.playing
            anchors.centerIn: parent
            width: 72; height: 72; radius: 36
            color: "#66ffffff"
            Text { anchors.centerIn: parent; text: "▶"; color: "white"; font.pixelSize: 30 }
        }
        Slider {
            id: progress
            objectName: "videoProgress"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            from: 0
            to: Math.max(1, player.duration)
            value: pressed ? value : player.position
            onMoved: player.setPosition(value)
            background: Rectangle {
                x: progress.leftPadding
                y: progress.topPadding + progress.availableHeight / 2 - height / 2
                width: progress.availableWidth
                height: 4
                radius: 2
                color: "#55ffffff"
                Rectangle {
                    width: progress.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: "#00a884"
                }
            }
            handle: Rectangle {
                x: progress.leftPadding + progress.visualPosition * (progress.availableWidth - width)
                y: progress.topPadding + progress.availableHeight / 2 - height / 2
                width: 14; height: 14; radius: 7
                color: "#00a884"
            }
        }
    }
}
