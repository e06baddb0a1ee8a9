import QtQuick

// When the provider was last active: a dot and the text, green while online.
Rectangle {
    id: chip
    property string text
    property bool online: false
    property real textScale: 1
    readonly property color tone: online ? "#16A34A" : "#94A3B8"
    implicitWidth: row.implicitWidth + 12
    implicitHeight: row.implicitHeight + 4
    radius: height / 2
    color: "white"
    border.color: tone
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: 3
            color: chip.tone
        }
        Text {
            objectName: "activityText"
            text: chip.text
            textFormat: Text.PlainText
            font.pixelSize: Math.round(10.5 * chip.textScale)
            color: chip.tone
        }
    }
}
