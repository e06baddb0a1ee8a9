import QtQuick
import Quelmo

// A chip: a stadium with its label, in one of five looks; a tap sends its code.
Rectangle {
    id: chip
    objectName: "chip_" + code

    required property string label
    required property string code
    required property string look // "primary", "ticked", "help", "muted", "plain"
    property real textScale: 1
    signal tapped(string code, string label)

    readonly property color ink: look === "primary" ? "#ffffff"
                               : look === "ticked" ? "#005c4b"
                               : look === "help" ? "#6d28d9"
                               : look === "muted" ? "#667781" : "#111b21"

    implicitWidth: labelText.implicitWidth + 28
    implicitHeight: Math.max(34, labelText.implicitHeight + 14)
    radius: height / 2
    color: look === "primary" ? (mouse.pressed ? "#006d59" : "#008069")
         : look === "ticked" ? "#e7f8ef"
         : (mouse.containsMouse ? "#f5f6f6" : "#ffffff")
    border.width: look === "primary" ? 0 : 1
    border.color: look === "ticked" ? "#008069" : look === "help" ? "#c4b5fd" : "#d1d7db"

    Text {
        id: labelText
        anchors.centerIn: parent
        text: (chip.look === "ticked" ? "✓ " : "") + chip.label
        textFormat: Text.PlainText
        font.family: "Inter"
        font.pixelSize: Math.round(13.5 * chip.textScale)
        font.weight: Font.Medium
        color: chip.ink
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.tapped(chip.code, chip.label)
    }
}
