import QtQuick

// The message bar at the bottom of the window. One bar at a time: a new notice
// hides the one showing at once and takes its place.
Item {
    id: host
    objectName: "toastHost"
    anchors.fill: parent
    z: 100000

    property int duration: 4000
    property real textScale: 1
    readonly property string text: label.text
    readonly property bool showing: bar.visible

    function show(message) {
        timer.stop()
        fade.stop()
        bar.visible = false
        label.text = message
        bar.opacity = 0
        bar.visible = true
        fade.start()
        timer.interval = duration
        timer.restart()
    }

    Rectangle {
        id: bar
        objectName: "toastBar"
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.max(0, Math.min(host.width - 32, Math.max(label.implicitWidth + 40, 320)))
        height: label.implicitHeight + 28
        radius: 8
        color: "#323232"

        Text {
            id: label
            objectName: "toastText"
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#ffffff"
            font.family: "Inter"
            font.pixelSize: Math.round(14 * host.textScale)
        }
    }

    NumberAnimation { id: fade; target: bar; property: "opacity"; to: 1; duration: 150 }
    Timer { id: timer; onTriggered: bar.visible = false }
}
