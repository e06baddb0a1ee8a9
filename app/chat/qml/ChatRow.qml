import QtQuick
import Quelmo

// One chat of the list: avatar, name and time, then ticks, the last line, state
// icons and the unread badge. Everything it shows comes from the list model.
Item {
    id: row
    objectName: "chatRow"

    required property int index
    required property string chatId
    required property string name
    required property string peer
    required property string photo
    required property bool group
    required property string line
    required property bool sealed
    required property bool typing
    required property bool emphasised
    required property string time
    required property int tick
    required property bool blocked
    required property bool muted
    required property bool pinned
    required property string badge
    required property bool selected
    property QtObject store: null
    property real textScale: 1

    signal tapped()
    signal menuWanted()

    width: ListView.view ? ListView.view.width : 360
    height: Math.max(68, column.implicitHeight + 20) + 6

    // One shared picture per look (gradient, border and the soft edge below it),
    // not shapes filled for every card on every frame.
    CardFace {
        id: card
        objectName: "rowCard"
        anchors.fill: parent
        anchors.topMargin: 3
        anchors.bottomMargin: 3
        radius: 18
        borderWidth: row.selected ? 1.5 : 1
        borderColor: row.selected ? "#8b5cf6" : "#ffffff"
        startColor: row.selected ? "#dcf8ec" : (row.emphasised ? "#ffffff" : "#fdfcff")
        endColor: row.selected ? "#ece4ff" : (row.emphasised ? "#e3f9ef" : "#f4f0ff")
        // A soft edge below the card in place of a blurred shadow: cheap for long lists.
        shadowColor: row.emphasised ? "#2600a884" : "#148b5cf6"
        shadowOffset: 2
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: false
        onClicked: (mouse) => mouse.button === Qt.RightButton ? row.menuWanted() : row.tapped()
        onPressAndHold: (mouse) => { if (mouse.button === Qt.LeftButton) row.menuWanted() }
    }

    // Anchors, not layouts: rows are made and reused while the list scrolls.
    Avatar {
        id: avatar
        objectName: "rowAvatar"
        anchors.left: card.left
        anchors.leftMargin: 12
        anchors.verticalCenter: card.verticalCenter
        size: 48
        name: row.name
        personId: row.peer
        photo: row.photo
        group: row.group
        ring: true
        store: row.store
    }

    Item {
        id: column
        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: card.right
        anchors.rightMargin: 14
        anchors.verticalCenter: card.verticalCenter
        height: nameText.height + 3 + lineText.height
        implicitHeight: height

        Text {
            id: timeText
            objectName: "rowTime"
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
            objectName: "rowName"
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

        Icon {
            id: ticks
            objectName: "rowTicks"
            anchors.left: parent.left
            anchors.verticalCenter: lineText.verticalCenter
            // The tick belongs to the last message, not to the typing notice.
            visible: row.tick > 0 && !row.typing
            width: row.tick > 0 && !row.typing ? 16 : 0
            name: row.tick >= 2 ? "ticks" : "tick"
            size: 16
            stroke: 1.8
            color: row.tick === 3 ? "#53bdeb" : "#8696a0"
        }
        Text {
            id: lineText
            objectName: "rowLine"
            anchors.left: ticks.right
            anchors.leftMargin: ticks.width > 0 ? 4 : 0
            anchors.right: marks.left
            anchors.rightMargin: marks.width > 0 ? 6 : 0
            anchors.top: nameText.bottom
            anchors.topMargin: 3
            text: row.typing ? "typing…" : row.line
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: "Inter"
            font.pixelSize: Math.round(13.5 * row.textScale)
            font.italic: row.sealed && !row.typing
            font.weight: row.emphasised ? Font.DemiBold : Font.Normal
            color: row.typing ? "#00a884" : (row.emphasised ? "#111b21" : "#667781")
        }
        Row {
            id: marks
            anchors.right: parent.right
            anchors.verticalCenter: lineText.verticalCenter
            spacing: 4
            Icon { objectName: "rowBlocked"; visible: row.blocked; name: "block"; size: 16; color: "#8696a0"; anchors.verticalCenter: parent.verticalCenter }
            Icon { objectName: "rowMuted"; visible: row.muted; name: "belloff"; size: 16; color: "#8696a0"; anchors.verticalCenter: parent.verticalCenter }
            Icon { objectName: "rowPinned"; visible: row.pinned; name: "pin"; size: 16; color: "#8696a0"; anchors.verticalCenter: parent.verticalCenter }
            UnreadBadge {
                visible: row.emphasised
                text: row.badge
                muted: row.muted
                textScale: row.textScale
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
