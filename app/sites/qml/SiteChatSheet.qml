import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The chats a due reminder may go to, in a bottom sheet with a search field: a
// tap on a chat closes the sheet with its id; closing it otherwise chooses none.
Popup {
    id: sheet
    objectName: "chatSheet"

    required property var chats
    required property DialogAnswer answer
    property QtObject store: null
    property real textScale: 1
    property string query: ""
    readonly property var listed: {
        const out = []
        for (let i = 0; i < chats.length; ++i)
            if (query === "" || String(chats[i].title).toLowerCase().indexOf(query) >= 0) out.push(chats[i])
        return out
    }

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width : 420, 560)
    height: (parent ? parent.height : 600) * 0.7
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 0
    topPadding: 22
    onClosed: answer.give(null)
    onOpened: search.forceActiveFocus()

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 200; easing.type: Easing.OutCubic }
    }
    background: Rectangle {
        color: "#ffffff"
        radius: 22
        Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: 22; color: "#ffffff" }
        Rectangle { width: 36; height: 4; radius: 2; color: "#d1d7db"; anchors.horizontalCenter: parent.horizontalCenter; y: 8 }
    }

    contentItem: ColumnLayout {
        spacing: 10
        Text {
            objectName: "chatSheetTitle"
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.fillWidth: true
            text: "Send the due amount to"
            textFormat: Text.PlainText
            font.family: "Poppins"
            font.pixelSize: Math.round(16 * sheet.textScale)
            font.weight: Font.Bold
            color: "#111b21"
        }
        Rectangle {
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.fillWidth: true
            implicitHeight: 42
            radius: 21
            color: "#F0F2F5"
            Icon { x: 12; anchors.verticalCenter: parent.verticalCenter; name: "search"; size: 18; color: "#54656f" }
            TextField {
                id: search
                objectName: "chatSheetSearch"
                x: 36
                width: parent.width - 46
                anchors.verticalCenter: parent.verticalCenter
                placeholderText: "Search chats"
                background: Item {}
                font.family: "Inter"
                font.pixelSize: Math.round(14 * sheet.textScale)
                onTextChanged: sheet.query = text.trim().toLowerCase()
            }
        }
        ListView {
            id: list
            objectName: "chatSheetList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: sheet.listed
            delegate: ItemDelegate {
                required property var modelData
                objectName: "chatSheetRow_" + modelData.id
                width: list.width
                implicitHeight: 56
                leftPadding: 16
                background: Rectangle { color: parent.down ? "#f0f2f5" : parent.hovered ? "#f7f8fa" : "transparent" }
                contentItem: Row {
                    spacing: 12
                    PersonAvatar {
                        anchors.verticalCenter: parent.verticalCenter
                        size: 38
                        name: modelData.title
                        personId: modelData.other
                        photo: modelData.photo
                        store: sheet.store
                    }
                    Text {
                        objectName: "chatSheetName"
                        anchors.verticalCenter: parent.verticalCenter
                        width: list.width - 90
                        text: modelData.title === "" ? "Chat" : modelData.title.charAt(0).toUpperCase() + modelData.title.slice(1)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: "Inter"
                        font.pixelSize: Math.round(15 * sheet.textScale)
                        font.weight: Font.Medium
                        color: "#111b21"
                    }
                }
                onClicked: { sheet.answer.give(modelData.id); sheet.close() }
            }
        }
    }
}
