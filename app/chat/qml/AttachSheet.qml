import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls
import Quelmo

// The attach sheet: a frosted panel with three choices over a light dimming.
Popup {
    id: sheet

    required property DialogAnswer answer
    property real textScale: 1

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width - 16 : 420, 440)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 8 : 0
    padding: 0
    background: Item {}
    Overlay.modal: Rectangle { color: "#26000000" }
    onClosed: answer.give(null)

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 200; easing.type: Easing.OutCubic }
    }

    function choose(what) {
        answer.give(what)
        close()
    }

    contentItem: GlassBox {
        objectName: "attachSheet"
        blur: true
        radius: 28
        backdrop: sheet.parent
        topPadding: 10
        bottomPadding: 22
        implicitHeight: choices.implicitHeight + 32
        Column {
            width: sheet.width
            spacing: 14
            Rectangle { width: 36; height: 4; radius: 2; color: "#9aa5ab"; anchors.horizontalCenter: parent.horizontalCenter }
            Row {
                id: choices
                width: parent.width
                Repeater {
                    model: [
                        { value: "gallery", label: "Gallery", glyph: "photos", from: "#a855f7", to: "#6d28d9" },
                        { value: "document", label: "Document", glyph: "doc", from: "#3b82f6", to: "#1d4ed8" },
                        { value: "video", label: "Video", glyph: "film", from: "#fb923c", to: "#ea580c" }
                    ]
                    delegate: Item {
                        required property var modelData
                        objectName: "attach_" + modelData.value
                        width: choices.width / 3
                        height: 92
                        Rectangle {
                            id: circle
                            width: 58; height: 58; radius: 29
                            anchors.horizontalCenter: parent.horizontalCenter
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0; color: modelData.from }
                                GradientStop { position: 1; color: modelData.to }
                            }
                            ChatGlyph { anchors.centerIn: parent; name: modelData.glyph; color: "white"; size: 26 }
                        }
                        Text {
                            anchors.top: circle.bottom
                            anchors.topMargin: 8
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: modelData.label
                            color: "#111b21"
                            font.family: "Inter"
                            font.pixelSize: Math.round(13 * sheet.textScale)
                            font.weight: Font.Medium
                        }
                        TapHandler { onTapped: sheet.choose(modelData.value) }
                    }
                }
            }
        }
    }
}
