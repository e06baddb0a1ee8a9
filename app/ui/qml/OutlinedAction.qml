import QtQuick
import QtQuick.Controls.Basic

// An outlined button of the theme.
Button {
    id: control
    property real textScale: 1
    font.family: "Inter"
    font.pixelSize: Math.round(15 * textScale)
    font.weight: Font.DemiBold
    leftPadding: 24
    rightPadding: 24
    topPadding: 10
    bottomPadding: 10
    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.enabled ? "#008069" : "#8696a0"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: 40
        radius: height / 2
        color: control.down ? "#1a008069" : "transparent"
        border.width: 1
        border.color: control.enabled ? "#008069" : "#d1d7db"
    }
}
