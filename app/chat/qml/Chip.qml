import QtQuick

// A small centred label: day chips, "No messages yet" and system lines.
Rectangle {
    id: chip
    property alias text: label.text
    property real maxWidth: 420
    property real textScale: 1

    width: Math.min(label.implicitWidth, maxWidth - 24) + 24
    height: label.height + 10
    radius: 8
    color: "#ffffff"
    border.color: "#0f000000"
    border.width: 1

    Text {
        id: label
        objectName: "chipText"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, chip.maxWidth - 24)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: "#54656f"
        font.pixelSize: Math.round(12.5 * chip.textScale)
    }
}
