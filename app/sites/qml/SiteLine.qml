import QtQuick
import Quelmo

// One entry of a site's notes list: a day pill when the day changes, then a
// note card (its sign and title, body, link line and time) or a chat bubble
// (mine on the right in light green, the website's on the left in white).
Item {
    id: line
    objectName: "siteLine"

    required property int index
    required property string itemId
    required property string kind
    required property string day
    required property string heading
    required property string text
    required property string url
    required property string time
    property QtObject screenState: null
    property real textScale: 1

    readonly property bool note: kind === "note"
    readonly property bool mine: kind === "mine"
    // A bubble takes at most 78 % of the width, with 40 kept free on the far
    // side and 12 on the near side.
    readonly property real bubbleMax: Math.min(width * 0.78, width - 52)

    height: (pill.visible ? pill.height + 8 : 0) + (note ? card.height : bubble.height)

    Rectangle {
        id: pill
        objectName: "sitePill"
        visible: line.day !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        y: 2
        height: 26
        width: pillText.implicitWidth + 24
        radius: 13
        color: "#e6ffffff"
        border.color: "#e3e6ea"
        Text {
            id: pillText
            anchors.centerIn: parent
            text: line.day
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: Math.round(12 * line.textScale)
            font.weight: Font.DemiBold
            color: "#54656f"
        }
    }

    // ---- a note
    Item {
        id: card
        objectName: "siteNoteCard"
        visible: line.note
        y: pill.visible ? pill.height + 8 : 0
        width: line.width
        height: visible ? noteColumn.implicitHeight + 24 : 0

        // The frosted fill, drawn by the scene graph (a painted fill per row would
        // cost a picture and its upload whenever a row is reused at a new size).
        Rectangle {
            anchors.fill: parent
            radius: 20
            border.width: 1
            border.color: "#b3ffffff"
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#ebffffff" }
                GradientStop { position: 0.5; color: "#d9e8fff6" }
                GradientStop { position: 1; color: "#d9f3ecff" }
            }
        }

        MouseArea {
            anchors.fill: parent
            onClicked: if (line.url !== "") line.screenState.openLink(line.url)
            onPressAndHold: line.screenState.copyNote(line.itemId)
        }

        Column {
            id: noteColumn
            x: 14
            y: 12
            width: parent.width - 28
            spacing: 5
            Text {
                objectName: "noteHeading"
                visible: line.heading !== ""
                width: parent.width
                text: line.heading
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "Inter"
                font.pixelSize: Math.round(14.5 * line.textScale)
                font.weight: Font.Bold
                color: "#111b21"
            }
            Text {
                objectName: "noteBody"
                visible: line.note && line.text !== ""
                width: parent.width
                // Only one of the card and the bubble holds the text: the hidden one lays nothing out.
                text: line.note ? line.text : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "Inter"
                font.pixelSize: Math.round(14 * line.textScale)
                color: "#3b4a54"
            }
            Row {
                objectName: "noteLink"
                visible: line.url !== ""
                spacing: 5
                Icon { anchors.verticalCenter: parent.verticalCenter; name: "open"; size: 15; stroke: 1.8; color: "#0ea5e9" }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Open on the website"
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: Math.round(13.5 * line.textScale)
                    font.weight: Font.DemiBold
                    color: "#0ea5e9"
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -4
                        onClicked: line.screenState.openLink(line.url)
                    }
                }
            }
            Text {
                objectName: "noteTime"
                width: parent.width
                horizontalAlignment: Text.AlignRight
                text: line.note ? line.time : ""
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: Math.round(11 * line.textScale)
                color: "#8696a0"
            }
        }
    }

    // ---- a message
    Item {
        id: bubble
        objectName: "siteBubble"
        visible: !line.note
        y: pill.visible ? pill.height + 8 : 0
        width: Math.min(line.bubbleMax, Math.max(bodyText.implicitWidth + 2, timeText.implicitWidth + 4) + 28)
        height: visible ? bodyText.height + timeText.height + 22 : 0
        x: line.mine ? line.width - width - 12 : 12
        readonly property color fill: line.mine ? "#d9fdd3" : "#ffffff"

        Rectangle {
            anchors.fill: parent
            radius: 20
            color: bubble.fill
        }
        // The bottom corner on the bubble's own side is rounded less.
        Rectangle {
            width: 22
            height: 22
            radius: 6
            color: bubble.fill
            anchors.bottom: parent.bottom
            anchors.right: line.mine ? parent.right : undefined
            anchors.left: line.mine ? undefined : parent.left
        }

        TextEdit {
            id: bodyText
            objectName: "bubbleText"
            x: 14
            y: 10
            width: bubble.width - 28
            text: line.note ? "" : line.text
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            readOnly: true
            selectByMouse: true
            font.family: "Inter"
            font.pixelSize: Math.round(14.5 * line.textScale)
            color: "#111b21"
        }
        Text {
            id: timeText
            objectName: "bubbleTime"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.top: bodyText.bottom
            anchors.topMargin: 2
            text: line.note ? "" : line.time
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: Math.round(11 * line.textScale)
            color: "#667781"
        }
    }
}
