import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The backup-PIN dialog: six hidden digits; "Open" answers with them, "Later"
// and every other way of closing answer nothing.
Popup {
    id: dialog
    objectName: "pinDialog"

    required property DialogAnswer answer
    property real textScale: 1

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 400)
    padding: 24
    background: Rectangle { radius: 24; color: "#ffffff" }
    onOpened: pinField.forceActiveFocus()
    onClosed: answer.give(null)

    contentItem: ColumnLayout {
        spacing: 14
        Text {
            Layout.fillWidth: true
            text: "Backup PIN"
            textFormat: Text.PlainText
            font.family: "Poppins"
            font.pixelSize: Math.round(20 * dialog.textScale)
            font.weight: Font.DemiBold
            color: "#111b21"
        }
        Text {
            Layout.fillWidth: true
            text: "Enter your 6-digit backup PIN to read your older messages on this phone."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Math.round(14 * dialog.textScale)
            color: "#3b4a54"
        }
        TextField {
            id: pinField
            objectName: "pinField"
            Layout.fillWidth: true
            placeholderText: "Backup PIN"
            echoMode: TextInput.Password
            maximumLength: 6
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
            onAccepted: { dialog.answer.give(text); dialog.close() }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            TextAction {
                objectName: "pinLater"
                textScale: dialog.textScale
                text: "Later"
                onClicked: dialog.close()
            }
            FilledButton {
                objectName: "pinOpen"
                textScale: dialog.textScale
                text: "Open"
                onClicked: { dialog.answer.give(pinField.text); dialog.close() }
            }
        }
    }
}
