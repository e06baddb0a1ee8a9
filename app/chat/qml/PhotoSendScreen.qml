import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// A prepared photo before it is sent, with its caption.
Page {
    id: page
    objectName: "photoSendScreen"

    property alias store: st.store
    property alias name: st.name
    property string caption: ""
    property real textScale: 1
    property real zoom: 1
    readonly property alias state: st

    background: Rectangle { color: "black" }

    PhotoSendState {
        id: st
        page: page
        onFinished: function(sent) { if (page.StackView.view && page.StackView.status === StackView.Active) page.StackView.view.pop() }
    }

    Row {
        id: top
        x: 8; y: 8
        spacing: 8
        height: 44
        ToolButton {
            objectName: "photoSendClose"
            width: 44; height: 44
            enabled: !st.sending
            background: Item {}
            contentItem: Item { Icon { anchors.centerIn: parent; name: "close"; color: "white"; size: 22 } }
            onClicked: st.close()
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Send photo"
            color: "white"
            font.family: "Poppins"
            font.pixelSize: Math.round(18 * page.textScale)
            font.weight: Font.DemiBold
        }
    }

    Flickable {
        id: flick
        anchors.top: top.bottom
        anchors.topMargin: 8
        anchors.bottom: bottom.top
        anchors.bottomMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        contentWidth: width * page.zoom
        contentHeight: height * page.zoom
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Image {
            objectName: "photoSendImage"
            width: flick.contentWidth
            height: flick.contentHeight
            fillMode: Image.PreserveAspectFit
            source: st.source
            asynchronous: true
        }
        WheelHandler {
            onWheel: function(event) { page.zoom = Math.max(1, Math.min(4, page.zoom * (event.angleDelta.y > 0 ? 1.25 : 0.8))) }
        }
        PinchHandler {
            target: null
            property real start: 1
            onActiveChanged: if (active) start = page.zoom
            onActiveScaleChanged: page.zoom = Math.max(1, Math.min(4, start * activeScale))
        }
    }

    Item {
        id: bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 10
        height: Math.max(52, field.implicitHeight + 16)
        Rectangle {
            anchors.left: parent.left
            anchors.right: sendButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            height: Math.min(field.implicitHeight + 16, 4 * 20 + 24)
            radius: 22
            color: "#2a3942"
            TextArea {
                id: field
                objectName: "captionField"
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                enabled: !st.sending
                text: page.caption
                placeholderText: "Add a caption"
                placeholderTextColor: "#8696a0"
                color: "white"
                wrapMode: TextArea.Wrap
                textFormat: TextEdit.PlainText
                font.family: "Inter"
                font.pixelSize: Math.round(15 * page.textScale)
                background: Item {}
                onTextChanged: {
                    if (length > 1000) {
                        const p = cursorPosition
                        remove(1000, length)
                        cursorPosition = Math.min(p, 1000)
                        return
                    }
                    // The first letter of a sentence in capitals while typing.
                    const t = text
                    const at = cursorPosition - 1
                    if (at >= 0 && t[at] !== t[at].toUpperCase()) {
                        const before = t.slice(0, at).replace(/\s+$/, "")
                        if (before === "" || /[.!?]$/.test(before)) {
                            const p = cursorPosition
                            remove(at, at + 1)
                            insert(at, t[at].toUpperCase())
                            cursorPosition = p
                        }
                    }
                }
            }
        }
        RoundButton {
            id: sendButton
            objectName: "photoSendButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 50; height: 50
            enabled: !st.sending
            background: Rectangle { radius: 25; color: "#00a884" }
            contentItem: Item {
                Spinner { anchors.centerIn: parent; visible: st.sending; width: 24; height: 24 }
                ChatGlyph { anchors.centerIn: parent; visible: !st.sending; name: "send"; color: "white"; size: 22 }
            }
            onClicked: st.send(field.text)
        }
    }
}
