import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The one-line text dialog: Save (or Enter) answers the text, Remove the empty
// text, Cancel and any other close nothing. Chips fill the field only.
Popup {
    id: dialog
    objectName: "askTextDialog"

    required property string title
    required property bool removable
    required property string help
    required property string hint
    required property string start
    required property int max
    required property var choices
    required property DialogAnswer answer
    property real textScale: 1

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 380, 420)
    padding: 24
    background: Rectangle { radius: 24; color: "#ffffff" }
    onOpened: field.forceActiveFocus()
    onClosed: answer.give(null)

    function save() { answer.give(field.text); close() }

    contentItem: ColumnLayout {
        spacing: 12
        Text {
            objectName: "askTitle"
            Layout.fillWidth: true
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Poppins"
            font.pixelSize: Math.round(20 * dialog.textScale)
            font.weight: Font.DemiBold
            color: "#111b21"
        }
        TextField {
            id: field
            objectName: "askField"
            Layout.fillWidth: true
            text: dialog.start
            placeholderText: dialog.hint
            maximumLength: dialog.max
            font.family: "Inter"
            font.pixelSize: Math.round(15 * dialog.textScale)
            color: "#111b21"
            selectByMouse: true
            onAccepted: dialog.save()
            background: Rectangle {
                implicitHeight: 44
                radius: 10
                color: "#f0f2f5"
                border.width: field.activeFocus ? 2 : 1
                border.color: field.activeFocus ? "#008069" : "#d1d7db"
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "askHelp"
                Layout.fillWidth: true
                text: dialog.help
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "Inter"
                font.pixelSize: Math.round(12 * dialog.textScale)
                color: "#667781"
            }
            Text {
                objectName: "askCounter"
                text: field.length + "/" + dialog.max
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: Math.round(12 * dialog.textScale)
                color: "#667781"
            }
        }
        Flow {
            Layout.fillWidth: true
            visible: dialog.choices.length > 0
            spacing: 6
            Repeater {
                model: dialog.choices
                delegate: Rectangle {
                    required property string modelData
                    objectName: "askChip_" + modelData
                    height: 30
                    width: chipText.implicitWidth + 20
                    radius: 8
                    color: "#e7f6f2"
                    border.color: "#b7e0d4"
                    Text {
                        id: chipText
                        anchors.centerIn: parent
                        text: modelData
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: Math.round(13 * dialog.textScale)
                        color: "#111b21"
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: { field.text = modelData; field.forceActiveFocus() }
                    }
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            TextAction {
                textScale: dialog.textScale
                objectName: "askRemove"
                visible: dialog.removable
                text: "Remove"
                tint: "#ea0038"
                onClicked: { dialog.answer.give(""); dialog.close() }
            }
            TextAction {
                textScale: dialog.textScale
                objectName: "askCancel"
                text: "Cancel"
                onClicked: { dialog.answer.give(null); dialog.close() }
            }
            FilledButton {
                textScale: dialog.textScale
                objectName: "askSave"
                text: "Save"
                onClicked: dialog.save()
            }
        }
    }
}
