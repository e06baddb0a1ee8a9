import QtQuick

// The audience of a service: "B2B" white on dark navy, else "B2C" blue on light blue.
Rectangle {
    id: tag
    property bool b2b: false
    property real textScale: 1
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: b2b ? "#1E2A4A" : "#DBEAFE"
    Text {
        id: label
        anchors.centerIn: parent
        text: tag.b2b ? "B2B" : "B2C"
        textFormat: Text.PlainText
        font.pixelSize: Math.round(10.5 * tag.textScale)
        font.weight: Font.Bold
        color: tag.b2b ? "white" : "#1D4ED8"
    }
}
