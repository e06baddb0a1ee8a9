import QtQuick
import Quelmo

// One action of a post's action row: icon and label side by side, centred, with
// a rounded tap highlight. Without `tappable` it does nothing.
Item {
    id: action
    property string icon
    property string label
    property color color: "#667781"
    property bool tappable: true
    property real textScale: 1
    signal tapped()

    implicitHeight: 40

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: 18
        color: area.pressed && action.tappable ? "#14000000" : "transparent"
    }
    Row {
        anchors.centerIn: parent
        spacing: 6
        FeedIcon { anchors.verticalCenter: parent.verticalCenter; name: action.icon; size: 21; color: action.color }
        Text {
            objectName: "actionLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: action.label
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: Math.round(13.5 * action.textScale)
            font.weight: Font.DemiBold
            color: action.color
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: action.tappable
        onClicked: action.tapped()
    }
}
