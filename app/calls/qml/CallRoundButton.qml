import QtQuick

// One round button of the call pages with its label below. A highlighted button
// is a filled light disc with a dark icon; a plain one a translucent disc with a
// light icon; a coloured one a disc of that colour.
Column {
    id: button

    property string icon
    property string label
    property color color: "transparent"
    property bool highlighted: false
    property bool struck: false   // a line through the icon (microphone or camera off)
    property real iconRotation: 0
    property real size: 64
    property real textScale: 1
    signal clicked()

    spacing: 8

    Rectangle {
        id: disc
        objectName: button.objectName + "Disc"
        anchors.horizontalCenter: parent.horizontalCenter
        width: button.size
        height: button.size
        radius: button.size / 2
        color: button.color.a > 0 ? button.color : (button.highlighted ? "#f2f5f7" : "#33ffffff")

        Text {
            anchors.centerIn: parent
            text: button.icon
            rotation: button.iconRotation
            font.pixelSize: Math.round(button.size * 0.42)
            color: button.highlighted ? "#111b21" : "white"
        }
        Rectangle {
            visible: button.struck
            anchors.centerIn: parent
            width: button.size * 0.56
            height: 3
            radius: 1.5
            rotation: -45
            color: button.highlighted ? "#111b21" : "white"
        }
        MouseArea {
            anchors.fill: parent
            onClicked: button.clicked()
        }
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: button.label
        color: "#e6ffffff"
        font.family: "Inter"
        font.pixelSize: Math.round(13 * button.textScale)
    }
}
