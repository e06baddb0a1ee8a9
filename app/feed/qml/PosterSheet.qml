import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Quelmo

// Ilsena's poster sheet: what the post is about (up to 300 characters), the
// poster made from it, "Make poster" / "Another style", and "Use this", which
// answers the poster's caption and key.
Popup {
    id: sheet
    objectName: "posterSheet"

    required property DialogAnswer answer
    property QtObject store: null
    property string about
    property real textScale: 1

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width : 480, 620)
    height: Math.min(Math.round((parent ? parent.height : 800) * 0.92), content.implicitHeight + 40)
    x: parent ? (parent.width - width) / 2 : 0
    // The bottom edge stays 16 above the on-screen keyboard.
    y: parent ? parent.height - height - (Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height + 16 : 0) : 0
    padding: 0
    onClosed: answer.give(null)

    IlsenaPosterState {
        id: st
        store: sheet.store
        onNoticed: (text) => Ui.toast(sheet.parent, text)
    }

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 200; easing.type: Easing.OutCubic }
    }
    background: Rectangle {
        color: "#ffffff"
        radius: 22
        Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: 22; color: "#ffffff" }
        Rectangle { objectName: "sheetHandle"; width: 36; height: 4; radius: 2; color: "#d1d7db"; anchors.horizontalCenter: parent.horizontalCenter; y: 8 }
    }

    contentItem: Flickable {
        clip: true
        contentHeight: content.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: content
            x: 16
            y: 24
            width: parent.width - 32
            spacing: 14

            Row {
                spacing: 8
                Icon { anchors.verticalCenter: parent.verticalCenter; name: "sparkle"; size: 22; color: "#8b5cf6" }
                Text {
                    objectName: "posterHeading"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Ilsena makes your poster"
                    textFormat: Text.PlainText
                    font.family: "Poppins"
                    font.weight: Font.Bold
                    font.pixelSize: Math.round(17 * sheet.textScale)
                    color: "#111b21"
                }
            }

            Rectangle {
                width: parent.width
                radius: 16
                color: "#f0f2f5"
                readonly property real lineHeight: about.font.pixelSize * 1.35
                height: Math.max(2 * lineHeight, Math.min(5 * lineHeight, about.contentHeight)) + 20 + 20
                ScrollView {
                    x: 12
                    y: 10
                    width: parent.width - 24
                    height: parent.height - 10 - 24
                    TextArea {
                        id: about
                        objectName: "posterAbout"
                        text: sheet.about.substring(0, 300)
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        placeholderText: "What is it about? e.g. Diwali offer! 20% off on PAN card and Aadhaar update."
                        font.family: "Inter"
                        font.pixelSize: Math.round(15 * sheet.textScale)
                        color: "#111b21"
                        background: null
                        padding: 0
                        // At most 300 characters: typing beyond them is refused.
                        onTextChanged: if (length > 300) {
                            const at = Math.min(cursorPosition, 300)
                            text = text.substring(0, 300)
                            cursorPosition = at
                        }
                    }
                }
                Text {
                    objectName: "posterCounter"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 8
                    text: about.length + "/300"
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: Math.round(12 * sheet.textScale)
                    color: "#8696a0"
                }
            }

            // The poster shown, at most 340 wide.
            Item {
                visible: st.key !== ""
                width: parent.width
                height: visible ? poster.height : 0
                Rectangle {
                    id: poster
                    objectName: "posterBox"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, 340)
                    height: width
                    radius: 18
                    color: "#e9edef"
                    clip: true
                    FeedPicture {
                        id: picture
                        objectName: "posterPicture"
                        anchors.fill: parent
                        store: sheet.store
                        url: st.posterUrl
                        decodeWidth: Math.round(width * Screen.devicePixelRatio)
                        cover: true
                    }
                    Spinner {
                        objectName: "posterSpinner"
                        anchors.centerIn: parent
                        visible: picture.status === "loading"
                        color: "#8b5cf6"
                    }
                }
            }

            Row {
                spacing: 10
                OutlinedAction {
                    objectName: "posterMake"
                    text: st.makeLabel
                    enabled: !st.busy
                    textScale: sheet.textScale
                    leftPadding: 18
                    rightPadding: 18
                    onClicked: {
                        about.focus = false
                        st.make(about.text)
                    }
                }
                FilledButton {
                    objectName: "posterUse"
                    visible: st.key !== ""
                    enabled: !st.busy
                    text: "Use this"
                    textScale: sheet.textScale
                    onClicked: {
                        sheet.answer.give({ caption: st.caption, key: st.key })
                        sheet.close()
                    }
                }
            }
        }
    }
}
