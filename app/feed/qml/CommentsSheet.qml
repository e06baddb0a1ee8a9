import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// A post's comments in a sheet 0.7 of the window high: the rows (a long press
// deletes one's own comment, or any under one's own post), and the input that
// sends a comment.
Popup {
    id: sheet
    objectName: "commentsSheet"

    required property DialogAnswer answer
    property QtObject store: null
    property string postId
    property bool postMine: false
    property real textScale: 1

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width : 480, 620)
    height: Math.round((parent ? parent.height : 800) * 0.7)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - (Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0) : 0
    padding: 0
    onClosed: answer.give(null)
    Component.onCompleted: st.start()

    CommentsSheetState {
        id: st
        store: sheet.store
        postId: sheet.postId
        postMine: sheet.postMine
        onSent: input.text = ""
    }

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
            id: title
            objectName: "commentsTitle"
            x: 20
            y: 22
            text: "Comments"
            textFormat: Text.PlainText
            font.family: "Poppins"
            font.weight: Font.Bold
            font.pixelSize: Math.round(17 * sheet.textScale)
            color: "#111b21"
        }

        Item {
            id: area
            anchors.top: title.bottom
            anchors.topMargin: 8
            anchors.bottom: inputRow.top
            width: parent.width

            Spinner {
                objectName: "commentsSpinner"
                anchors.centerIn: parent
                visible: st.loading
                color: "#00a884"
            }
            Text {
                objectName: "commentsEmpty"
                anchors.centerIn: parent
                visible: !st.loading && list.count === 0
                text: "No comments yet."
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: Math.round(14.5 * sheet.textScale)
                color: "#8696a0"
            }
            ListView {
                id: list
                objectName: "commentsList"
                anchors.fill: parent
                clip: true
                visible: !st.loading
                model: st.model
                delegate: Item {
                    id: comment
                    objectName: "commentRow"
                    required property int index
                    required property string commentId
                    required property string authorId
                    required property string authorName
                    required property string authorPhoto
                    required property string commentText
                    required property string age
                    required property bool canDelete
                    width: list.width
                    height: Math.max(56, words.implicitHeight + when.implicitHeight + 18)

                    Rectangle {
                        anchors.fill: parent
                        color: press.pressed && comment.canDelete ? "#f0f2f5" : "transparent"
                    }
                    PersonAvatar {
                        id: avatar
                        x: 16
                        y: 8
                        store: sheet.store
                        name: comment.authorName
                        personId: comment.authorId
                        photo: comment.authorPhoto
                        size: 36
                    }
                    Text {
                        id: words
                        objectName: "commentWords"
                        x: avatar.x + avatar.width + 12
                        y: 8
                        width: comment.width - x - 16
                        wrapMode: Text.Wrap
                        textFormat: Text.StyledText
                        // The name in bold, two blanks, then the text; both escaped.
                        text: "<b>" + sheet.escapeText(comment.authorName) + "</b>&nbsp;&nbsp;" + sheet.escapeText(comment.commentText)
                        font.family: "Inter"
                        font.pixelSize: Math.round(14 * sheet.textScale)
                        color: "#111b21"
                    }
                    Text {
                        id: when
                        objectName: "commentAge"
                        x: words.x
                        y: words.y + words.implicitHeight + 2
                        text: comment.age
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: Math.round(11.5 * sheet.textScale)
                        color: "#8696a0"
                    }
                    MouseArea {
                        id: press
                        anchors.fill: parent
                        onPressAndHold: if (comment.canDelete) st.askDelete(comment.index, sheet.contentItem)
                    }
                }
            }
        }

        Item {
            id: inputRow
            anchors.bottom: parent.bottom
            width: parent.width
            height: field.height + 20
            ScrollView {
                id: field
                x: 12
                y: 10
                width: parent.width - 12 - 8 - sendButton.width - 12
                height: Math.min(Math.max(input.implicitHeight, 44), 4 * 20 + 24)
                TextArea {
                    id: input
                    objectName: "commentInput"
                    placeholderText: "Write a comment"
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font.family: "Inter"
                    font.pixelSize: Math.round(14.5 * sheet.textScale)
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 12
                    bottomPadding: 12
                    inputMethodHints: Qt.ImhMultiLine
                    background: Rectangle { radius: 22; color: "#f0f2f5" }
                }
            }
            Rectangle {
                id: sendButton
                objectName: "commentSend"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: field.verticalCenter
                width: 44
                height: 44
                radius: 22
                color: sendArea.pressed ? "#008069" : "#00a884"
                Icon { anchors.centerIn: parent; name: "send"; size: 20; color: "#ffffff" }
                MouseArea {
                    id: sendArea
                    anchors.fill: parent
                    onClicked: if (!st.sending) st.send(input.text, sheet.contentItem)
                }
            }
        }
    }

    function escapeText(s) {
        return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/\n/g, "<br>")
    }
}
