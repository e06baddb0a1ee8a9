import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The confirm dialog: true only for the action button; Cancel, a tap outside
// and Escape all answer false.
Popup {
    id: dialog
    objectName: "confirmDialog"

    required property string title
    required property string body
    required property string action
    required property DialogAnswer answer
    property real textScale: 1
    property string cancel: "Cancel"
    property color fill: "#ea0038"

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 400)
    padding: 24
    background: Rectangle { radius: 24; color: "#ffffff" }
    onClosed: answer.give(false)

    contentItem: ColumnLayout {
        spacing: 16
        Text {
            objectName: "confirmTitle"
            Layout.fillWidth: true
            visible: text !== ""
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Poppins"
            font.pixelSize: Math.round(20 * dialog.textScale)
            font.weight: Font.DemiBold
            color: "#111b21"
        }
        Text {
            objectName: "confirmBody"
            Layout.fillWidth: true
            text: dialog.body
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Inter"
            font.pixelSize: Math.round(14 * dialog.textScale)
            color: "#3b4a54"
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            TextAction {
                textScale: dialog.textScale
                objectName: "confirmCancel"
                text: dialog.cancel
                onClicked: { dialog.answer.give(false); dialog.close() }
            }
            FilledButton {
                textScale: dialog.textScale
                objectName: "confirmAction"
                text: dialog.action
                fill: dialog.fill
                onClicked: { dialog.answer.give(true); dialog.close() }
            }
        }
    }
}
