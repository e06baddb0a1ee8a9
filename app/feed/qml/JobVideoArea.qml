import QtQuick
import Quelmo

// The player area of a finished video: the video's shape (at most 420 high),
// curved corners, a dark diagonal gradient and a large play symbol. No moving
// picture is drawn on the computer.
Item {
    id: area
    objectName: "jobVideo"

    property QtObject store: null
    property string jobId
    property string fileUrl
    property real ratio: 9 / 16
    property real textScale: 1

    readonly property real shownHeight: Math.min(420, width / ratio)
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
        Rectangle {
            objectName: "jobPlaySymbol"
            anchors.centerIn: parent
            width: 64
            height: 64
            radius: 32
            color: "#8c000000"
            FeedIcon { anchors.centerIn: parent; name: "playFilled"; size: 30; color: "#ffffff" }
        }
    }
}
