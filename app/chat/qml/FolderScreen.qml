import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The folder editor: its name and the chats in it.
Page {
    id: page
    objectName: "folderScreen"

    required property QtObject store
    property string folderId: ""
    property var preset: []
    property real textScale: 1

    font.family: "Inter"
    font.pixelSize: Math.round(14 * textScale)
    background: Rectangle { color: "#f7f8fa" }

    FolderScreenState {
        id: st
        store: page.store
        folderId: page.folderId
        preset: page.preset
        onDone: page.StackView.view ? page.StackView.view.pop() : null
    }

    header: ToolBar {
        background: Rectangle { color: "#ffffff"; Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#e9edef" } }
        implicitHeight: 60
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 12
            spacing: 6
            ToolButton {
                objectName: "backArrow"
                contentItem: Item { implicitWidth: 24; implicitHeight: 24; Icon { anchors.centerIn: parent; name: "back"; color: "#111b21" } }
                onClicked: page.StackView.view.pop()
            }
            Text {
                objectName: "folderTitle"
                Layout.fillWidth: true
                text: st.title
                textFormat: Text.PlainText
                font.family: "Poppins"
                font.pixelSize: Math.round(19 * page.textScale)
                font.weight: Font.DemiBold
                color: "#111b21"
            }
            ToolButton {
                objectName: "deleteFolder"
                visible: st.canDelete
                enabled: !st.busy
                hoverEnabled: true
                HoverTip { text: "Delete folder" }
                contentItem: Item { implicitWidth: 24; implicitHeight: 24; Icon { anchors.centerIn: parent; name: "bin"; color: "#ea0038" } }
                onClicked: st.remove(page)
            }
            FilledButton {
                objectName: "saveFolder"
                text: "Save"
                enabled: !st.busy
                textScale: page.textScale
                onClicked: st.save(nameField.text, page)
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        TextField {
            id: nameField
            objectName: "folderName"
            Layout.fillWidth: true
            placeholderText: "Folder name"
            maximumLength: 24
            enabled: st.nameEditable
            text: st.startName
            inputMethodHints: Qt.ImhNoPredictiveText
            font.pixelSize: Math.round(15 * page.textScale)
            // The first letter of each sentence in capitals.
            onTextEdited: {
                const t = text.replace(/(^\s*|[.!?]\s+)([a-z])/g, function(m, a, b) { return a + b.toUpperCase() })
                if (t !== text) { const p = cursorPosition; text = t; cursorPosition = p }
            }
            background: Rectangle { radius: 12; color: "#ffffff"; border.color: nameField.activeFocus ? "#00a884" : "#d1d7db" }
        }
        Text {
            Layout.fillWidth: true
            text: "Chats in this folder (a chat is in one folder at a time)"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Math.round(13 * page.textScale)
            color: "#667781"
        }
        ListView {
            id: chats
            objectName: "folderChats"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 2
            model: st.rows
            delegate: ItemDelegate {
                required property var modelData
                objectName: "folderRow"
                property string chatId: modelData.id
                property bool chosen: modelData.chosen
                width: chats.width
                height: 56
                background: Rectangle { radius: 12; color: parent.down ? "#eef2f4" : "#ffffff" }
                contentItem: RowLayout {
                    spacing: 12
                    Avatar {
                        size: 40
                        name: modelData.name
                        personId: modelData.peer
                        photo: modelData.photo
                        group: modelData.group
                        store: page.store
                    }
                    Text {
                        Layout.fillWidth: true
                        text: modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: Math.round(15 * page.textScale)
                        color: "#111b21"
                    }
                    Rectangle {
                        objectName: modelData.chosen ? "ticked" : "unticked"
                        width: 22; height: 22; radius: 11
                        color: modelData.chosen ? "#00a884" : "transparent"
                        border.width: modelData.chosen ? 0 : 2
                        border.color: "#aebac1"
                        Icon { anchors.centerIn: parent; visible: modelData.chosen; name: "tick"; size: 14; stroke: 2.4; color: "#ffffff" }
                    }
                }
                onClicked: st.toggle(modelData.id)
            }
        }
    }
}
