import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Quelmo

// The font-size sheet: a glass panel with a preview of two bubbles at the
// current scale and the four sizes; a choice applies at once and the sheet stays.
// It closes by a tap outside, Escape or a drag downwards.
Popup {
    id: sheet
    objectName: "fontSizeSheet"

    required property QtObject store
    required property DialogAnswer answer
    property real textScale: 1

    FontSizeState { id: st; store: sheet.store }

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width - 16 : 420, 520)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 8 : 0
    padding: 0
    background: null
    T.Overlay.modal: Rectangle { color: "#26000000" }
    onClosed: answer.give(null)

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 220; easing.type: Easing.OutCubic }
    }

    contentItem: GlassBox {
        id: glass
        blur: true
        backdrop: sheet.parent
        radius: 28
        padding: 18
        tint: ["#f2ffffff", "#e6f7f3ff"]

        DragHandler {
            target: null
            yAxis.enabled: true
            xAxis.enabled: false
            onActiveChanged: if (!active && translation.y > 60) sheet.close()
        }

        ColumnLayout {
            width: sheet.width - 36
            spacing: 14
            Rectangle { Layout.alignment: Qt.AlignHCenter; width: 40; height: 4; radius: 2; color: "#c5cdd2" }
            RowLayout {
                spacing: 10
                Icon { name: "textsize"; size: 22; color: "#008069" }
                Text {
                    text: "Font size"
                    textFormat: Text.PlainText
                    font.family: "Poppins"
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: "#111b21"
                }
            }
            // The preview follows the chosen scale.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                Rectangle {
                    Layout.alignment: Qt.AlignLeft
                    implicitWidth: left.implicitWidth + 24
                    implicitHeight: left.implicitHeight + 14
                    radius: 14
                    color: "#ffffff"
                    border.color: "#0f0b141a"
                    Text {
                        id: left
                        objectName: "previewLeft"
                        anchors.centerIn: parent
                        text: "Namaste! Kaise ho?"
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: Math.round(15 * st.scale)
                        color: "#111b21"
                    }
                }
                Rectangle {
                    Layout.alignment: Qt.AlignRight
                    implicitWidth: right.implicitWidth + 24
                    implicitHeight: right.implicitHeight + 14
                    radius: 14
                    color: "#d9fdd3"
                    Text {
                        id: right
                        anchors.centerIn: parent
                        text: "Messages will look like this."
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: Math.round(15 * st.scale)
                        color: "#111b21"
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: st.choices
                    delegate: Item {
                        id: choice
                        required property var modelData
                        objectName: "fontChoice"
                        property string label: modelData.label
                        property bool chosen: modelData.chosen
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        implicitHeight: 74
                        Rectangle {
                            anchors.fill: parent
                            radius: 16
                            color: "#b3ffffff"
                            border.color: "#1a0b141a"
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 16
                            opacity: choice.chosen ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: 160 } }
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0; color: "#00a884" }
                                GradientStop { position: 1; color: "#8b5cf6" }
                            }
                            border.width: 3
                            border.color: "#338b5cf6"
                        }
                        Column {
                            anchors.centerIn: parent
                            spacing: 2
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "A"
                                textFormat: Text.PlainText
                                font.family: "Inter"
                                font.bold: true
                                font.pixelSize: 14 * choice.modelData.scale + 4
                                color: choice.chosen ? "#ffffff" : "#111b21"
                                Behavior on color { ColorAnimation { duration: 160 } }
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: choice.label
                                textFormat: Text.PlainText
                                font.family: "Inter"
                                font.pointSize: 8.625 // 11.5 px
                                color: choice.chosen ? "#ffffff" : "#3b4a54"
                                Behavior on color { ColorAnimation { duration: 160 } }
                            }
                        }
                        MouseArea { anchors.fill: parent; onClicked: st.choose(choice.modelData.scale) }
                    }
                }
            }
        }
    }
}
