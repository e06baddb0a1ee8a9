import QtQuick
import Quelmo

// One item of a video page's action bar: the icon (with a soft shadow) and the
// bold white label side by side, centred, with a rounded tap highlight.
Item {
    id: action
    property string icon
    property string label
    property color color: "#ffffff"
    property bool tappable: true
    property real textScale: 1
    signal tapped()

    Rectangle {
        anchors.fill: parent
        anchors.margins: 3
        radius: 18
        color: area.pressed && action.tappable ? "#26ffffff" : "transparent"
    }
    Row {
        anchors.centerIn: parent
        spacing: 6
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 23
            height: 23
            FeedIcon { x: 0.5; y: 1; name: action.icon; size: 23; color: "#66000000" }
            FeedIcon { name: action.icon; size: 23; color: action.color }
        }
        Text {
            objectName: "actionLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, action.width - 40)
            text: action.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: "Inter"
            font.pixelSize: Math.round(13.5 * action.textScale)
            font.weight: Font.Bold
            color: "#ffffff"
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: action.tappable
        onClicked: action.tapped()
    }
}
