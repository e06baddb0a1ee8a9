import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// A call coming in: covers the whole window until answered, declined, gone, or
// 45 s have passed.
Page {
    id: page
    objectName: "ringScreen"

    property alias calls: state.calls
    property alias callId: state.callId
    property alias callerName: state.callerName
    property alias chatId: state.chatId
    property alias from: state.from
    property alias video: state.video
    property real textScale: 1

    background: Rectangle { color: "#0b141a" }

    RingScreenState {
        id: state
        page: page
        Component.onCompleted: open()
    }

    Column {
        anchors.top: parent.top
        anchors.topMargin: Math.max(48, page.height * 0.12)
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 48
        spacing: 14

        Image {
            objectName: "ringIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/call/app_icon.png"
            width: 88
            height: 88
            sourceSize: Qt.size(176, 176)
            smooth: true
        }
        Item { width: 1; height: 10 }
        Text {
            objectName: "ringName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: state.callerName
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: "white"
            font.family: "Poppins"
            font.pixelSize: Math.round(30 * page.textScale)
            font.weight: Font.Bold
        }
        Text {
            objectName: "ringKind"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: state.kindLine
            color: "#b3ffffff"
            font.family: "Inter"
            font.pixelSize: Math.round(15 * page.textScale)
        }
    }

    Row {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Math.max(40, page.height * 0.08)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: Math.max(72, page.width * 0.28)

        CallRoundButton {
            objectName: "ringDecline"
            icon: "📞"
            label: "Decline"
            color: "#e53935"
            size: 70
            textScale: page.textScale
            onClicked: state.decline()
            iconRotation: 135
        }
        CallRoundButton {
            objectName: "ringAnswer"
            icon: state.video ? "📹" : "📞"
            label: "Answer"
            color: "#1fa855"
            size: 70
            textScale: page.textScale
            onClicked: state.accept()
        }
    }
}
