import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The chat page as it stands for now: the chat's title with a way back.
Page {
    id: page
    objectName: "chatScreen"

    property QtObject store: null
    property QtObject navigator: null
    property string chatId
    property string peer
    property bool isGroup: false
    property string photo
    property string jumpTarget
    property var onOpen: null
    property real textScale: 1

    background: GlowBackground {}

    // In the desk pane the first page's arrow closes the chat.
    function back() {
        const view = page.StackView.view
        if (view && view.objectName === "deskPaneStack" && view.depth <= 1) {
            if (page.navigator) page.navigator.closeDeskChat()
        } else if (view) {
            view.pop()
        }
    }

    header: ToolBar {
        implicitHeight: 62
        background: Rectangle { color: "#ccffffff"; Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#e9edef" } }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 6
            spacing: 10
            ToolButton {
                objectName: "backArrow"
                contentItem: Item { implicitWidth: 24; implicitHeight: 24; Icon { anchors.centerIn: parent; name: "back"; color: "#111b21" } }
                onClicked: page.back()
            }
            Avatar {
                size: 40
                name: page.title
                personId: page.peer !== "" ? page.peer : page.chatId
                photo: page.photo
                group: page.isGroup
                store: page.store
            }
            Text {
                objectName: "chatTitle"
                Layout.fillWidth: true
                text: page.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: "Poppins"
                font.pixelSize: Math.round(17 * page.textScale)
                font.weight: Font.DemiBold
                color: "#111b21"
            }
        }
    }

    Component.onCompleted: if (typeof page.onOpen === "function") page.onOpen()
}
