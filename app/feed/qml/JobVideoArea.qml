import QtQuick
import Quelmo

// The player area of a finished video: the video's shape (at most 420 high),
// curved corners, a dark diagonal gradient and a large play symbol; a tap plays
// it (the sound; no moving picture is drawn on the computer), a spinner stands
// while the player exists, and a video that cannot be played says so.
Item {
    id: area
    objectName: "jobVideo"

    property QtObject store: null
    property string jobId
    property string fileUrl
    property real ratio: 9 / 16
    property real textScale: 1

    readonly property real shownHeight: Math.min(420, width / ratio)
    readonly property alias player: st

    JobVideoState {
        id: st
        store: area.store
        jobId: area.jobId
    }
    implicitHeight: shownHeight
    height: visible ? shownHeight : 0

    Rectangle {
        objectName: "jobVideoBox"
        anchors.horizontalCenter: parent.horizontalCenter
        height: area.shownHeight
        width: height * area.ratio
        radius: 18
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: "#1f2c34" }
            GradientStop { position: 1; color: "#3b1f4a" }
        }
        Text {
            objectName: "jobVideoFailed"
            anchors.centerIn: parent
            width: parent.width - 24
            visible: st.failed
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "This video could not be played."
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: Math.round(14 * area.textScale)
            color: "#ffffff"
        }
        Spinner {
            objectName: "jobVideoSpinner"
            anchors.centerIn: parent
            visible: st.hasPlayer && !st.failed
            color: "#ffffff"
        }
        MouseArea {
            anchors.fill: parent
            enabled: !st.failed
            onClicked: st.play()
        }
        Rectangle {
            objectName: "jobPlaySymbol"
            visible: !st.hasPlayer && !st.failed
            anchors.centerIn: parent
            width: 64
            height: 64
            radius: 32
            color: "#8c000000"
            FeedIcon { anchors.centerIn: parent; name: "playFilled"; size: 30; color: "#ffffff" }
        }
    }
}
