import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The chat on the paper colour: the service card, the bubbles and, while she
// types, the typing bubble; or the loading text or the load error.
Item {
    id: chat
    objectName: "ilsenaChat"

    required property IlsenaWindow form
    property real textScale: 1

    Text {
        objectName: "ilsenaStatus"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: chat.form.loadError !== "" || !chat.form.loaded
        text: chat.form.loadError !== "" ? chat.form.loadError : chat.form.loadingText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.family: "Inter"
        font.pixelSize: Math.round(14 * chat.textScale)
        color: "#667781"
    }

    ListView {
        id: list
        objectName: "ilsenaMessages"
        anchors.fill: parent
        visible: chat.form.loaded && chat.form.loadError === ""
        model: chat.form.messages
        spacing: 6
        topMargin: 10
        bottomMargin: 10
        boundsBehavior: Flickable.StopAtBounds
        // 0.78 of the list's width, at every layout.
        readonly property real bubbleWidth: width * 0.78

        ScrollBar.vertical: ScrollBar {}

        header: Item {
            width: list.width
            height: card.height + 10
            Rectangle {
                id: card
                objectName: "ilsenaServiceCard"
                x: 12
                width: list.width - 24
                height: cardColumn.implicitHeight + 24
                radius: 12
                color: "#eaf4ff"
                border.color: "#9ccbf3"
                ColumnLayout {
                    id: cardColumn
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 6
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Text {
                            objectName: "ilsenaServiceName"
                            Layout.fillWidth: true
                            text: chat.form.serviceName
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: "Inter"
                            font.pixelSize: Math.round(15 * chat.textScale)
                            font.weight: Font.Bold
                            color: "#111b21"
                        }
                        Rectangle {
                            objectName: "ilsenaPrice"
                            visible: chat.form.price !== ""
                            Layout.preferredHeight: 26
                            Layout.preferredWidth: priceText.implicitWidth + 20
                            radius: 13
                            color: "#ffffff"
                            Text {
                                id: priceText
                                objectName: "ilsenaPriceText"
                                anchors.centerIn: parent
                                text: chat.form.price
                                textFormat: Text.PlainText
                                font.family: "Inter"
                                font.pixelSize: Math.round(13.5 * chat.textScale)
                                font.weight: Font.Bold
                                color: "#0b3d91"
                            }
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: chat.form.description
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: "Inter"
                        font.pixelSize: Math.round(13.5 * chat.textScale)
                        color: "#3b4a54"
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: chat.form.provider
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: "Inter"
                        font.pixelSize: Math.round(12.5 * chat.textScale)
                        color: "#667781"
                    }
                }
            }
        }

        delegate: IlsenaBubble {
            width: list.width
            bubbleWidth: list.bubbleWidth
            form: chat.form
            textScale: chat.textScale
        }

        footer: Item {
            width: list.width
            height: chat.form.typing ? dots.height + 16 : 0
            visible: chat.form.typing
            Rectangle {
                id: dots
                objectName: "ilsenaTyping"
                x: 12
                y: 6
                width: 64
                height: 34
                radius: 8
                color: "#ffffff"
                Text {
                    anchors.centerIn: parent
                    text: "• • •"
                    font.pixelSize: 14
                    color: "#8696a0"
                }
            }
        }

        // To the end over 200 ms, after the next frame. The list keeps to its end
        // while bubbles grow in, until the user scrolls away.
        property bool stick: true
        function down() {
            stick = true
            Qt.callLater(scrollDown)
        }
        function scrollDown() {
            if (!visible) return
            const end = Math.max(originY - topMargin, contentHeight + originY + bottomMargin - height)
            if (Math.abs(contentY - end) < 1) {
                contentY = end
                return
            }
            if (slide.running && Math.abs(slide.to - end) < 1) return // already on its way
            slide.stop()
            slide.from = contentY
            slide.to = end
            slide.start()
        }
        NumberAnimation {
            id: slide
            target: list
            property: "contentY"
            duration: 200
            easing.type: Easing.OutCubic
            // The content may have grown meanwhile: go on to the new end.
            onStopped: if (list.stick) Qt.callLater(list.scrollDown)
        }
        onMovementStarted: stick = false
        onAtYEndChanged: if (atYEnd) stick = true
        onCountChanged: down()
        onContentHeightChanged: if (stick) Qt.callLater(scrollDown)
        onHeightChanged: if (stick) Qt.callLater(scrollDown)
        property bool wasTyping: false
        Connections {
            target: chat.form
            function onChanged() {
                if (chat.form.typing === list.wasTyping) return
                list.wasTyping = chat.form.typing
                list.down()
            }
        }
    }
}
