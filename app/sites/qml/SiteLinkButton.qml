import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// A text button with the open-in-new icon: "Open", "Open on the website".
AbstractButton {
    id: b
    property real textScale: 1
    property color tint: "#0ea5e9"
    implicitHeight: 32
    implicitWidth: row.implicitWidth + 16
    hoverEnabled: true
    background: Rectangle { radius: 16; color: b.down ? "#1a0ea5e9" : (b.hovered ? "#0d0ea5e9" : "transparent") }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 5
            Icon { anchors.verticalCenter: parent.verticalCenter; name: "open"; size: 15; stroke: 1.8; color: b.tint }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: b.text
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: Math.round(13 * b.textScale)
                font.weight: Font.DemiBold
                color: b.tint
            }
        }
    }
}
