import QtQuick
import Quelmo

// A note inside a box: a day pill when the day changes, then a card with the
// note's sign, short title, second line, time and chevron; opened, it shows the
// title, the body and "Open on the website". A tap opens or closes it, a long
// press copies it.
Item {
    id: line
    objectName: "boxNote"

    required property int index
    required property string itemId
    required property string day
    required property string heading
    required property string text
    required property string url
    required property string time
    required property bool fresh
    required property string sign
    required property string shortTitle
    required property string who
    required property bool open
    property QtObject screenState: null
    property real textScale: 1

    height: (pill.visible ? pill.height + 8 : 0) + card.height + 4

    Rectangle {
        id: pill
        objectName: "boxNoteDay"
        visible: line.day !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        y: 2
        height: 26
        width: pillText.implicitWidth + 24
        radius: 13
        color: "#f2ffffff"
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

    Rectangle {
        id: card
        objectName: "boxNoteCard"
        y: pill.visible ? pill.height + 8 : 0
        width: line.width
        height: column.implicitHeight + 22
        radius: 18
        color: line.fresh ? "#f7ffffff" : "#dbffffff"
        border.width: 1
        border.color: line.fresh ? "#7300a884" : "#14000000"

        MouseArea {
            anchors.fill: parent
            onClicked: line.screenState.toggleNote(line.itemId)
            onPressAndHold: line.screenState.copyNote(line.itemId)
        }

        Column {
            id: column
            x: 14
            y: 11
            width: parent.width - 28
            spacing: 6

            Row {
                width: parent.width
                spacing: 10
                Text {
                    id: signText
                    anchors.verticalCenter: parent.verticalCenter
                    text: line.sign
                    textFormat: Text.PlainText
                    font.pixelSize: 18 * line.textScale
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - signText.width - timeText.width - chevron.width - 30
                    Text {
                        objectName: "boxNoteTitle"
                        width: parent.width
                        text: line.shortTitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: "Inter"
                        font.pixelSize: Math.round(14.5 * line.textScale)
                        font.weight: Font.ExtraBold
                        color: "#111b21"
                    }
                    Text {
                        objectName: "boxNoteWho"
                        visible: line.who !== ""
                        width: parent.width
                        text: line.who
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: "Inter"
                        font.pixelSize: Math.round(12.5 * line.textScale)
                        color: "#667781"
                    }
                }
                Text {
                    id: timeText
                    objectName: "boxNoteTime"
                    anchors.verticalCenter: parent.verticalCenter
                    text: line.time
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: Math.round(11 * line.textScale)
                    font.weight: line.fresh ? Font.Bold : Font.Normal
                    color: line.fresh ? "#00a884" : "#8696a0"
                }
                SiteGlyph {
                    id: chevron
                    anchors.verticalCenter: parent.verticalCenter
                    name: line.open ? "chevup" : "chevdown"
                    size: 18
                    color: "#8696a0"
                }
            }
            Text {
                objectName: "boxNoteHeading"
                visible: line.open && line.heading !== ""
                width: parent.width
                text: line.open ? line.heading : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "Inter"
                font.pixelSize: Math.round(13.5 * line.textScale)
                font.weight: Font.Bold
                color: "#111b21"
            }
            Text {
                objectName: "boxNoteBody"
                visible: line.open && line.text !== ""
                width: parent.width
                text: line.open ? line.text : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.3
                font.family: "Inter"
                font.pixelSize: Math.round(13.5 * line.textScale)
                color: "#3b4a54"
            }
            SiteLinkButton {
                objectName: "boxNoteOpen"
                visible: line.open && line.url !== ""
                text: "Open on the website"
                textScale: line.textScale
                onClicked: line.screenState.openLink(line.url)
            }
        }
    }
}
