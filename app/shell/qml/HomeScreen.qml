import QtQuick
import QtQuick.Controls.Basic

// Stands until this page is built: a plainly titled page.
Page {
    id: page
    objectName: "homeScreen"

    required property QtObject store
    property real textScale: 1

    font.family: "Inter"
    font.pixelSize: Math.round(14 * textScale)

    background: Rectangle { color: "#ffffff" }

    Text {
        anchors.centerIn: parent
        text: "Quelmo"
        textFormat: Text.PlainText
        font.family: "Poppins"
        font.pixelSize: Math.round(22 * page.textScale)
        font.weight: Font.DemiBold
        color: "#111b21"
    }
}
