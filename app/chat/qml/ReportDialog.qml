import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The report dialog: one reason of six (spam at first) and an optional note.
// "Report" answers {reason, note}; "Cancel" and every other close answer nothing.
Popup {
    id: dialog
    objectName: "reportDialog"

    required property var reasons
    required property DialogAnswer answer
    property real textScale: 1
    property string reason: "spam"

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 380, 440)
    padding: 24
    background: Rectangle { radius: 24; color: "#ffffff" }
    onClosed: answer.give(null)

    contentItem: ColumnLayout {
        spacing: 4
        Text {
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            text: "Report"
            textFormat: Text.PlainText
            font.family: "Poppins"
            font.pixelSize: Math.round(20 * dialog.textScale)
            font.weight: Font.DemiBold
            color: "#111b21"
        }
        Repeater {
            model: dialog.reasons
            delegate: ItemDelegate {
                required property var modelData
                objectName: "reportReason_" + modelData.reason
                Layout.fillWidth: true
                implicitHeight: 40
                leftPadding: 4
                readonly property bool chosen: dialog.reason === modelData.reason
                background: Rectangle { radius: 10; color: parent.hovered ? "#f5f6f6" : "transparent" }
                contentItem: RowLayout {
                    spacing: 12
                    Rectangle {
                        width: 20; height: 20; radius: 10
                        color: "transparent"
                        border.width: 2
                        border.color: parent.parent.chosen ? "#00a884" : "#8696a0"
                        Rectangle { anchors.centerIn: parent; width: 10; height: 10; radius: 5; color: "#00a884"; visible: parent.parent.parent.chosen }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: modelData.label
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: Math.round(14.5 * dialog.textScale)
                        color: "#111b21"
                    }
                }
                onClicked: dialog.reason = modelData.reason
            }
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.preferredHeight: Math.round(76 * dialog.textScale)
            background: Rectangle { radius: 10; color: "#ffffff"; border.width: note.activeFocus ? 2 : 1; border.color: note.activeFocus ? "#008069" : "#d1d7db" }
            TextArea {
                id: note
                objectName: "reportNote"
                placeholderText: "Anything to add (optional)"
                wrapMode: TextEdit.Wrap
                font.family: "Inter"
                font.pixelSize: Math.round(14 * dialog.textScale)
                color: "#111b21"
                background: null
                onTextChanged: if (length > 500) remove(500, length)
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: "The last messages shown here (up to 5) are sent to Quelmo with your report, so that it can be checked. The other person is not told."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Inter"
            font.pixelSize: Math.round(12 * dialog.textScale)
            color: "#667781"
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 10
            spacing: 8
            TextAction {
                objectName: "reportCancel"
                textScale: dialog.textScale
                text: "Cancel"
                onClicked: dialog.close()
            }
            FilledButton {
                objectName: "reportSend"
                textScale: dialog.textScale
                text: "Report"
                onClicked: { dialog.answer.give({ reason: dialog.reason, note: note.text }); dialog.close() }
            }
        }
    }
}
