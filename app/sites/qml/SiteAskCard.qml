import QtQuick
import Quelmo

// A site that asks to connect: its mark, who asks and what it may do, and the
// answers "Not now" and "Allow", both off while an answer is on its way.
Item {
    id: card
    objectName: "siteAskCard"

    property string siteId
    property string askTitle
    property string host
    property string askLine
    property color markFirst
    property color markSecond
    property string markLetter
    property bool busy
    property real textScale: 1

    signal answered(string action)

    height: body.implicitHeight + 28 + 8

    GlassFill {
        id: fill
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        radius: 20
    }

    SiteMark {
        id: mark
        anchors.left: fill.left
        anchors.leftMargin: 14
        anchors.top: fill.top
        anchors.topMargin: 14
        size: 42
        first: card.markFirst
        second: card.markSecond
        letter: card.markLetter
    }

    Column {
        id: body
        anchors.left: mark.right
        anchors.leftMargin: 12
        anchors.right: fill.right
        anchors.rightMargin: 14
        anchors.top: fill.top
        anchors.topMargin: 14
        spacing: 3

        Text {
            objectName: "askTitle"
            width: parent.width
            text: card.askTitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Inter"
            font.pixelSize: Math.round(15 * card.textScale)
            font.weight: Font.Bold
            color: "#111b21"
        }
        Text {
            objectName: "askHost"
            visible: card.host !== ""
            width: parent.width
            text: card.host
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: "Inter"
            font.pixelSize: Math.round(12.5 * card.textScale)
            color: "#667781"
        }
        Text {
            objectName: "askLine"
            width: parent.width
            topPadding: 3
            text: card.askLine
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Inter"
            font.pixelSize: Math.round(13.5 * card.textScale)
            color: "#3b4a54"
        }
        Item {
            width: parent.width
            height: buttons.height + 6
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                spacing: 6
                TextAction {
                    objectName: "notNowButton"
                    text: "Not now"
                    textScale: card.textScale
                    enabled: !card.busy
                    onClicked: card.answered("deny")
                }
                FilledButton {
                    objectName: "allowButton"
                    text: "Allow"
                    textScale: card.textScale
                    enabled: !card.busy
                    onClicked: card.answered("allow")
                }
            }
        }
    }
}
