import QtQuick

// A small pill with a text in its colour on its background.
Rectangle {
    id: chip
    property string text
    property color ink: "#334155"
    property color fill: "#F1F5F9"
    property real textScale: 1
    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight + 2
    radius: height / 2
    color: fill
    Text {
        id: label
        anchors.centerIn: parent
        text: chip.text
        textFormat: Text.PlainText
        font.pixelSize: Math.round(10.5 * chip.textScale)
        font.weight: Font.DemiBold
        color: chip.ink
    }
}
