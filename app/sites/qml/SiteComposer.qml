import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// The composer of a site with chat: a white field that grows from one line to
// five and then scrolls (Enter adds a line), and a round send button that shows
// a spinner while the text is on its way.
Item {
    id: composer
    objectName: "siteComposer"

    property QtObject screenState: null
    property real textScale: 1

    implicitHeight: Math.max(48, field.height) + 16

    Rectangle {
        id: field
        objectName: "siteComposerField"
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.right: send.left
        anchors.rightMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        readonly property real lineHeight: Math.ceil(fontMetrics.lineSpacing)
        height: Math.min(5, Math.max(1, area.lineCount)) * lineHeight + 26
        radius: 24
        color: "#ffffff"
        border.color: area.activeFocus ? "#00a884" : "#e9edef"

        FontMetrics { id: fontMetrics; font: area.font }

        Flickable {
            id: flick
            anchors.fill: parent
            anchors.leftMargin: 18
            anchors.rightMargin: 14
            anchors.topMargin: 13
            anchors.bottomMargin: 13
            clip: true
            contentWidth: width
            contentHeight: area.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            function keepCursorShown(r) {
                if (contentY >= r.y) contentY = r.y
                else if (contentY + height <= r.y + r.height) contentY = r.y + r.height - height
            }

            TextEdit {
                id: area
                objectName: "siteComposerText"
                width: flick.width
                text: composer.screenState ? composer.screenState.text : ""
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                font.family: "Inter"
                font.pixelSize: Math.round(15 * composer.textScale)
                color: "#111b21"
                onTextChanged: if (composer.screenState && composer.screenState.text !== text) composer.screenState.text = text
                onCursorRectangleChanged: flick.keepCursorShown(cursorRectangle)

                Text {
                    objectName: "siteComposerHint"
                    visible: area.text === "" && !area.preeditText
                    text: "Message " + (composer.screenState ? composer.screenState.name : "")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    width: area.width
                    font: area.font
                    color: "#8696a0"
                }
            }
        }
    }

    AbstractButton {
        id: send
        objectName: "siteSend"
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        width: 48
        height: 48
        enabled: composer.screenState && !composer.screenState.sending
        background: Rectangle { radius: 24; color: send.down ? "#008069" : "#00a884" }
        contentItem: Item {
            Icon {
                anchors.centerIn: parent
                visible: !(composer.screenState && composer.screenState.sending)
                name: "send"
                size: 22
                color: "#ffffff"
            }
            Spinner {
                objectName: "siteSendSpinner"
                anchors.centerIn: parent
                visible: composer.screenState && composer.screenState.sending
                color: "#ffffff"
            }
        }
        onClicked: composer.screenState.send()
    }
}
