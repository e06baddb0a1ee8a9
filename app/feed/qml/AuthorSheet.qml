import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// Who wrote a post: the avatar, the name, "on Quelmo", and "Message" (not for
// one's own post), which opens the one-to-one chat; answers with its id.
Popup {
    id: sheet
    objectName: "authorSheet"

    required property DialogAnswer answer
    property QtObject store: null
    property string authorId
    property string name
    property string photo
    property bool canMessage: false
    property real textScale: 1

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width : 480, 480)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 0
    topPadding: 28
    bottomPadding: 24
    onClosed: answer.give(null)

    AuthorSheetState {
        id: st
        store: sheet.store
        authorId: sheet.authorId
    }

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 200; easing.type: Easing.OutCubic }
    }
    background: Rectangle {
        color: "#ffffff"
        radius: 26
        Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: 26; color: "#ffffff" }
        Rectangle { width: 36; height: 4; radius: 2; color: "#d1d7db"; anchors.horizontalCenter: parent.horizontalCenter; y: 8 }
    }

    contentItem: Column {
        spacing: 6
        PersonAvatar {
            anchors.horizontalCenter: parent.horizontalCenter
            store: sheet.store
            name: sheet.name
            personId: sheet.authorId
            photo: sheet.photo
            size: 92
        }
        Item { width: 1; height: 4 }
        Text {
            objectName: "authorName"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, sheet.width - 40)
            elide: Text.ElideRight
            text: sheet.name
            textFormat: Text.PlainText
            font.family: "Poppins"
            font.weight: Font.Bold
            font.pixelSize: Math.round(22 * sheet.textScale)
            color: "#111b21"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "on Quelmo"
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: Math.round(13 * sheet.textScale)
            color: "#8696a0"
        }
        Item { width: 1; height: 12; visible: sheet.canMessage }
        Button {
            id: message
            objectName: "authorMessage"
            visible: sheet.canMessage
            enabled: !st.opening
            x: 20
            width: sheet.width - 40
            height: 48
            contentItem: Row {
                spacing: 8
                anchors.centerIn: parent
                Icon { anchors.verticalCenter: parent.verticalCenter; name: "chat"; size: 20; color: "#ffffff" }
                Text {
                    objectName: "authorMessageLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: st.opening ? "Opening…" : "Message"
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.weight: Font.DemiBold
                    font.pixelSize: Math.round(15 * sheet.textScale)
                    color: "#ffffff"
                }
            }
            background: Rectangle { radius: 24; color: message.enabled ? (message.down ? "#008069" : "#00a884") : "#8fd9c6" }
            onClicked: st.message(sheet.contentItem, sheet.answer)
        }
    }
}
