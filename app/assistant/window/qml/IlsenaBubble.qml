import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// One bubble of the chat: a section banner as a small centred pill, else the
// assistant's bubble on the left or the user's on the right, with its text, bold
// line, notes, time and buttons, and under an answer the link to change it.
Item {
    id: row

    required property int index
    required property bool mine
    required property string text
    required property string bold
    required property string small
    required property string kind
    required property string edit
    required property string time
    required property bool check
    required property bool fresh
    required property string colour

    property IlsenaWindow form
    property real bubbleWidth: 300
    property real textScale: 1

    objectName: "bubble_" + index
    implicitHeight: kind === "step" ? pill.height + 4 : bubble.height + (changeLink.visible ? changeLink.height + 2 : 0)
    height: implicitHeight

    // A section banner.
    Rectangle {
        id: pill
        visible: row.kind === "step"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 2
        width: Math.min(row.width - 48, pillText.implicitWidth + 24)
        height: pillText.implicitHeight + 10
        radius: 8
        color: "#ebffffff"
        Text {
            id: pillText
            anchors.centerIn: parent
            width: parent.width - 24
            horizontalAlignment: Text.AlignHCenter
            text: row.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Inter"
            font.pixelSize: Math.round(12.5 * row.textScale)
            color: "#54656f"
        }
    }

    // A faint shadow under the bubble.
    Rectangle {
        visible: bubble.visible
        x: bubble.x
        y: bubble.y + 1
        width: bubble.width
        height: bubble.height
        radius: 8
        color: "#1a0b141a"
    }

    Rectangle {
        id: bubble
        objectName: "bubbleBox"
        visible: row.kind !== "step"
        // The assistant's on the left, 40 free on the right; the user's the other way.
        readonly property real room: Math.min(row.bubbleWidth, row.width - 12 - 40)
        width: Math.min(room, Math.max(content.implicitWidth, 60) + 20)
        height: content.implicitHeight + 16
        x: row.mine ? row.width - 12 - width : 12
        radius: 8
        color: row.colour
        // The corner on the speaker's side, at the top, is square.
        Rectangle {
            width: 8
            height: 8
            color: row.colour
            x: row.mine ? parent.width - width : 0
            y: 0
        }

        ColumnLayout {
            id: content
            x: 10
            y: 8
            width: bubble.width - 20
            spacing: 3

            Text {
                objectName: "bubbleText"
                Layout.fillWidth: true
                Layout.maximumWidth: bubble.room - 20
                visible: row.text !== ""
                text: row.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.35
                font.family: "Inter"
                font.pixelSize: Math.round(14.2 * row.textScale)
                color: row.kind === "warn" && !row.mine ? "#b42318" : "#111b21"
            }
            Text {
                objectName: "bubbleBold"
                Layout.fillWidth: true
                Layout.maximumWidth: bubble.room - 20
                visible: row.bold !== ""
                text: row.bold
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "Inter"
                font.pixelSize: Math.round(14.5 * row.textScale)
                font.weight: Font.Bold
                color: "#111b21"
            }
            Text {
                objectName: "bubbleSmall"
                Layout.fillWidth: true
                Layout.maximumWidth: bubble.room - 20
                visible: row.small !== ""
                text: row.small
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "Inter"
                font.pixelSize: Math.round(12.5 * row.textScale)
                color: "#667781"
            }
            Text {
                Layout.alignment: Qt.AlignRight
                text: row.time
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: Math.round(10.5 * row.textScale)
                color: "#8696a0"
            }
            FilledButton {
                objectName: "checkButton"
                visible: row.check
                Layout.fillWidth: true
                textScale: row.textScale
                text: row.form ? row.form.checkText : ""
                onClicked: row.form.check()
            }
            OutlinedAction {
                objectName: "freshButton"
                visible: row.fresh
                Layout.fillWidth: true
                textScale: row.textScale
                text: row.form ? row.form.freshText : ""
                onClicked: row.form.fresh()
            }
        }
    }

    Text {
        id: changeLink
        objectName: "changeLink"
        visible: row.edit !== "" && row.kind !== "step"
        anchors.top: bubble.bottom
        anchors.topMargin: 2
        x: row.mine ? row.width - 14 - width : 14
        text: row.form ? row.form.changeText : ""
        textFormat: Text.PlainText
        font.family: "Inter"
        font.pixelSize: Math.round(12.5 * row.textScale)
        font.weight: Font.Medium
        font.underline: changeMouse.containsMouse
        color: "#008069"
        MouseArea {
            id: changeMouse
            anchors.fill: parent
            anchors.margins: -4
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: row.form.chip("__edit:" + row.edit, "")
        }
    }
}
