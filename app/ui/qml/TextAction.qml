import QtQuick
import QtQuick.Controls.Basic

// A text button of the theme.
Button {
    id: control
    property real textScale: 1
    property color tint: "#008069"
    flat: true
    font.family: "Inter"
    font.pixelSize: Math.round(14 * textScale)
    font.weight: Font.DemiBold
    leftPadding: 12
    rightPadding: 12
    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.enabled ? control.tint : "#8696a0"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: 40
        radius: height / 2
        color: control.down ? "#1a008069" : (control.hovered ? "#0d008069" : "transparent")
    }
}
