import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// "Send to": the chats a post can be sent to, in a tall sheet; a tap answers with
// that chat's id.
Popup {
    id: sheet
    objectName: "sendToSheet"

    required property DialogAnswer answer
    property var rows: []
    property QtObject store: null
    property real textScale: 1

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width : 480, 560)
    height: Math.round((parent ? parent.height : 800) * 0.6)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 0
    onClosed: answer.give(null)

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 200; easing.type: Easing.OutCubic }
    }
    background: Rectangle {
        color: "#ffffff"
        radius: 22
        Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: 22; color: "#ffffff" }
        Rectangle { width: 36; height: 4; radius: 2; color: "#d1d7db"; anchors.horizontalCenter: parent.horizontalCenter; y: 8 }
    }

    contentItem: Item {
        Text {
            id: heading
            objectName: "sendToTitle"
            x: 20
            y: 22
            text: "Send to"
            textFormat: Text.PlainText
            font.family: "Poppins"
            font.weight: Font.Bold
            font.pixelSize: Math.round(17 * sheet.textScale)
            color: "#111b21"
        }
        ListView {
            objectName: "sendToList"
            anchors.top: heading.bottom
            anchors.topMargin: 8
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            model: sheet.rows
            delegate: ItemDelegate {
                id: entry
                objectName: "sendToRow"
                required property var modelData
                property string title: modelData.title
                width: ListView.view.width
                height: 58
                background: Rectangle { color: entry.down ? "#f0f2f5" : entry.hovered ? "#f7f8fa" : "transparent" }
                contentItem: Row {
                    leftPadding: 8
                    spacing: 14
                    PersonAvatar {
                        anchors.verticalCenter: parent.verticalCenter
                        store: sheet.store
                        name: entry.modelData.name
                        personId: entry.modelData.personId
                        photo: entry.modelData.photo
                        group: entry.modelData.group
                        size: 38
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: entry.width - 90
                        text: entry.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: "Inter"
                        font.pixelSize: Math.round(15 * sheet.textScale)
                        font.weight: Font.Medium
                        color: "#111b21"
                    }
                }
                onClicked: { sheet.answer.give(entry.modelData.id); sheet.close() }
            }
        }
    }
}
