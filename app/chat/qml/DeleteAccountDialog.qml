import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The delete-account question: an optional reason, and the word DELETE typed
// (in any case, blanks around it allowed) before the red button works.
// Answers {reason} on "Delete account"; every other close answers nothing.
Popup {
    id: dialog
    objectName: "deleteAccountDialog"

    required property DialogAnswer answer
    property real textScale: 1
    readonly property bool confirmed: confirm.text.trim().toUpperCase() === "DELETE"

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 380, 460)
    padding: 24
    background: Rectangle { radius: 24; color: "#ffffff" }
    onClosed: answer.give(null)

    component Field: TextField {
        Layout.fillWidth: true
        font.family: "Inter"
        font.pixelSize: Math.round(14.5 * dialog.textScale)
        color: "#111b21"
        selectByMouse: true
        background: Rectangle {
            implicitHeight: 44
            radius: 10
            color: "#f0f2f5"
            border.width: parent.activeFocus ? 2 : 1
            border.color: parent.activeFocus ? "#008069" : "#d1d7db"
        }
    }

    contentItem: ColumnLayout {
        spacing: 12
        Text {
            Layout.fillWidth: true
            text: "Delete your account?"
            textFormat: Text.PlainText
            font.family: "Poppins"
            font.pixelSize: Math.round(20 * dialog.textScale)
            font.weight: Font.DemiBold
            color: "#111b21"
        }
        Text {
            Layout.fillWidth: true
            text: "Your Quelmo account is closed at once and then deleted for good: your username, name, photo, mobile number, posts, saved names and settings. You leave all your chats and groups. Messages you already sent stay with the people you sent them to. Your Brovenhal account is not touched."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Inter"
            font.pixelSize: Math.round(14 * dialog.textScale)
            lineHeight: 1.15
            color: "#3b4a54"
        }
        Field {
            id: reason
            objectName: "deleteReason"
            placeholderText: "Why are you leaving? (optional)"
            maximumLength: 300
        }
        Field {
            id: confirm
            objectName: "deleteConfirm"
            placeholderText: "Type DELETE to confirm"
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            TextAction {
                objectName: "deleteCancel"
                textScale: dialog.textScale
                text: "Cancel"
                onClicked: dialog.close()
            }
            FilledButton {
                objectName: "deleteAccountButton"
                textScale: dialog.textScale
                text: "Delete account"
                fill: "#ea0038"
                enabled: dialog.confirmed
                opacity: enabled ? 1 : 0.45
                onClicked: { dialog.answer.give({ reason: reason.text }); dialog.close() }
            }
        }
    }
}
