import QtQuick
import QtQuick.Controls.Basic

// Stands until this page is built: a plainly titled page.
Page {
    id: page
    objectName: "addPhoneScreen"

    required property QtObject store
    property real textScale: 1

    font.family: "Inter"
    font.pixelSize: Math.round(14 * textScale)
    property bool firstNumber: false

    background: Rectangle { color: "#ffffff" }

    Text {
        anchors.centerIn: parent
        text: "Add your phone number"
        textFormat: Text.PlainText
        font.family: "Poppins"
        font.pixelSize: Math.round(22 * page.textScale)
        font.weight: Font.DemiBold
        color: "#111b21"
    }
}
