import QtQuick
import Quelmo

// One site of the sites list: its mark, name and time, then the preview of its
// last item, a bell-off sign when muted and the unread badge.
Item {
    id: row
    objectName: "siteRow"

    property string siteId
    property string name
    property color markFirst
    property color markSecond
    property string markLetter
    property string time
    property string line
    property bool muted
    property string badge
    property bool emphasised
    property real textScale: 1

    signal tapped()
    signal menuWanted()

    height: Math.max(72, column.implicitHeight + 24) + 8

    Rectangle {
        id: card
        objectName: "siteRowCard"
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        radius: 18
        border.width: 1
        border.color: "#ffffff"
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: row.emphasised ? "#ffffff" : "#fdfcff" }
            GradientStop { position: 1; color: row.emphasised ? "#e3f9ef" : "#f4f0ff" }
        }
        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            radius: parent.radius
            color: row.emphasised ? "#2600a884" : "#148b5cf6"
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => mouse.button === Qt.RightButton ? row.menuWanted() : row.tapped()
        onPressAndHold: (mouse) => { if (mouse.button === Qt.LeftButton) row.menuWanted() }
    }

    SiteMark {
        id: mark
        anchors.left: card.left
        anchors.leftMargin: 12
        anchors.verticalCenter: card.verticalCenter
        size: 48
        first: row.markFirst
        second: row.markSecond
        letter: row.markLetter
    }

    Item {
        id: column
        anchors.left: mark.right
        anchors.leftMargin: 12
        anchors.right: card.right
        anchors.rightMargin: 14
        anchors.verticalCenter: card.verticalCenter
        height: nameText.height + 3 + lineText.height
        implicitHeight: height

        Text {
            id: timeText
            objectName: "siteRowTime"
            anchors.right: parent.right
            anchors.baseline: nameText.baseline
            text: row.time
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: Math.round(12 * row.textScale)
            font.weight: row.emphasised ? Font.Bold : Font.Normal
            color: row.emphasised ? "#00a884" : "#667781"
        }
        Text {
            id: nameText
            objectName: "siteRowName"
            anchors.left: parent.left
            anchors.right: timeText.left
            anchors.rightMargin: 8
            anchors.top: parent.top
            text: row.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: "Inter"
            font.pixelSize: Math.round(15.5 * row.textScale)
            font.weight: row.emphasised ? Font.Bold : Font.DemiBold
            color: "#111b21"
        }
        Text {
            id: lineText
            objectName: "siteRowLine"
            anchors.left: parent.left
            anchors.right: marks.left
            anchors.rightMargin: marks.width > 0 ? 6 : 0
            anchors.top: nameText.bottom
            anchors.topMargin: 3
            text: row.line
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: "Inter"
            font.pixelSize: Math.round(13.5 * row.textScale)
            color: row.emphasised ? "#111b21" : "#667781"
        }
        Row {
            id: marks
            anchors.right: parent.right
            anchors.verticalCenter: lineText.verticalCenter
            spacing: 6
            Icon {
                objectName: "siteRowMuted"
                visible: row.muted
                anchors.verticalCenter: parent.verticalCenter
                name: "belloff"
                size: 16
                stroke: 1.8
                color: "#8696a0"
            }
            Rectangle {
                objectName: "siteRowBadge"
                visible: row.badge !== ""
                anchors.verticalCenter: parent.verticalCenter
                height: 20
                width: Math.max(20, badgeText.implicitWidth + 12)
                radius: 10
                color: row.muted ? "#aebac1" : "#00a884"
                Text {
                    id: badgeText
                    objectName: "siteRowBadgeText"
                    anchors.centerIn: parent
                    text: row.badge
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: Math.round(11.5 * row.textScale)
                    font.weight: Font.Bold
                    color: "#ffffff"
                }
            }
        }
    }
}
