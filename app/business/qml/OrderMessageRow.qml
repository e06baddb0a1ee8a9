import QtQuick
import QtQuick.Layouts
import Quelmo

// One row of the order chat: a day chip when the day changes, then a system line
// or a bubble (a text, a voice row, or the line of a message not readable yet)
// with its time and, for own messages, the tick. Rows are reused: they hold no
// data of their own beyond the model's roles.
Item {
    id: row
    objectName: "orderRow_" + index

    required property int index
    required property string kind
    required property bool mine
    required property string text
    required property string time
    required property string tick
    required property string day
    required property bool first
    required property bool pending
    required property string voiceKey
    required property int secs

    property QtObject chatState: null
    property real windowWidth: 800

    readonly property real maxBubble: Math.min(0.78 * windowWidth, 440, Math.max(120, width - 64))
    readonly property bool system: kind === "system"

    width: ListView.view ? ListView.view.width : 400
    height: dayBox.height + (system ? systemBox.height + 6 : bubbleBox.height + (first ? 6 : 2))

    Item {
        id: dayBox
        width: parent.width
        height: row.day !== "" ? 36 : 0
        visible: row.day !== ""
        Rectangle {
            objectName: "orderDayChip"
            anchors.centerIn: parent
            width: dayText.implicitWidth + 20
            height: 24
            radius: 8
            color: "#ffffff"
            Text {
                id: dayText
                anchors.centerIn: parent
                text: row.day
                textFormat: Text.PlainText
                color: "#54656f"
                font.family: "Inter"
                font.pixelSize: 12
            }
        }
    }

    // A system line: centred, pale, no time or tick.
    Rectangle {
        id: systemBox
        objectName: "orderSystemLine"
        visible: row.system
        anchors.horizontalCenter: parent.horizontalCenter
        y: dayBox.height + 6
        width: Math.min(row.width - 48, systemText.implicitWidth + 20)
        height: row.system ? systemText.implicitHeight + 10 : 0
        radius: 8
        color: "#e1f3fb"
        Text {
            id: systemText
            anchors.centerIn: parent
            width: Math.min(row.width - 68, implicitWidth)
            text: row.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "#3b4a54"
            font.family: "Inter"
            font.pixelSize: 13
        }
    }

    // A bubble: own ones on the right (56 free on the left, 8 on the right).
    Item {
        id: bubbleBox
        objectName: "orderBubble"
        visible: !row.system
        y: dayBox.height + (row.first ? 6 : 2)
        x: row.mine ? row.width - 8 - width : 8
        width: Math.min(row.maxBubble, Math.max(content.implicitWidth, stamp.implicitWidth) + 20)
        height: row.system ? 0 : content.implicitHeight + stamp.implicitHeight + 14
        opacity: row.pending ? 0.75 : 1

        OrderBubbleShape {
            objectName: "orderBubbleShape"
            x: -8
            y: 0
            width: parent.width + 16
            height: parent.height + 2
            own: row.mine
            first: row.first
            color: row.mine ? "#d9fdd3" : "#ffffff"
        }

        Item {
            id: content
            x: 10
            y: 6
            width: bubbleBox.width - 20
            implicitWidth: row.kind === "voice" ? voice.width : (row.kind === "locked" ? locked.implicitWidth : body.implicitWidth)
            implicitHeight: row.kind === "voice" ? voice.height : (row.kind === "locked" ? locked.implicitHeight : body.implicitHeight)
            height: implicitHeight

            Text {
                id: body
                objectName: "orderText"
                visible: row.kind === "text"
                width: Math.min(implicitWidth, row.maxBubble - 20)
                text: row.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "#111b21"
                font.family: "Inter"
                font.pixelSize: 15
            }
            RowLayout {
                id: locked
                objectName: "orderLocked"
                visible: row.kind === "locked"
                width: Math.min(implicitWidth, row.maxBubble - 20)
                spacing: 6
                Icon { name: "lock"; size: 15; color: "#8696a0"; Layout.alignment: Qt.AlignTop }
                Text {
                    Layout.fillWidth: true
                    Layout.maximumWidth: row.maxBubble - 44
                    text: "Waiting for this message. It opens when the sender is online again."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.italic: true
                    color: "#667781"
                    font.family: "Inter"
                    font.pixelSize: 14
                }
            }
            OrderVoiceRow {
                id: voice
                visible: row.kind === "voice"
                chatState: row.chatState
                voiceKey: row.voiceKey
                secs: row.secs
                pending: row.pending
                onTapped: row.chatState.play(row.index)
            }
        }

        Row {
            id: stamp
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 4
            spacing: 3
            Text {
                objectName: "orderTime"
                text: row.time
                color: "#667781"
                font.family: "Inter"
                font.pixelSize: 11
            }
            OrderTick {
                objectName: "orderTick"
                visible: row.mine
                kind: row.tick
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
