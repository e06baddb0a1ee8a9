import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// Forwarding a message: pick chats, narrowed by a search text, then send.
Page {
    id: page
    objectName: "forwardScreen"

    property QtObject store: null
    property string msgId
    property real textScale: 1
    readonly property alias screenState: st

    font.family: "Inter"
    font.pixelSize: Math.round(14 * textScale)

    ForwardScreenState {
        id: st
        store: page.store
        msgId: page.msgId
        onDone: if (page.StackView.view) page.StackView.view.pop()
    }

    background: Rectangle { color: "#f7f8f8" }

    header: Column {
        PageTitleBar {
            width: parent.width
            title: "Forward message to"
            textScale: page.textScale
            onClosed: if (page.StackView.view) page.StackView.view.pop()
        }
        // A thin running bar while the forward is on its way.
        Item {
            objectName: "forwardProgress"
            width: parent.width
            height: 3
            clip: true
            visible: st.sending
            Rectangle {
                width: parent.width * 0.35
                height: 3
                color: "#00a884"
                NumberAnimation on x {
                    running: st.sending
                    loops: Animation.Infinite
                    from: -page.width * 0.35
                    to: page.width
                    duration: 1100
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TextField {
            id: search
            objectName: "forwardSearch"
            Layout.fillWidth: true
            Layout.margins: 12
            placeholderText: "Search"
            leftPadding: 42
            font.pixelSize: Math.round(15 * page.textScale)
            onTextChanged: st.filter = text
            background: Rectangle {
                radius: 20
                implicitHeight: 42
                color: "#ffffff"
                border.color: search.activeFocus ? "#00a884" : "#e4e8ea"
                Icon { x: 14; anchors.verticalCenter: parent.verticalCenter; name: "search"; size: 18; color: "#8696a0" }
            }
        }

        ListView {
            id: list
            objectName: "forwardList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: st
            reuseItems: true
            footer: Item { width: 1; height: 90 }
            delegate: ItemDelegate {
                id: rowItem
                required property string chatId
                required property string name
                required property string personId
                required property string photo
                required property bool group
                required property bool picked
                objectName: "forwardRow_" + chatId
                width: ListView.view.width
                height: 64
                leftPadding: 16
                rightPadding: 18
                background: Rectangle { color: rowItem.down ? "#eef0f1" : rowItem.hovered ? "#f3f5f6" : "transparent" }
                contentItem: RowLayout {
                    spacing: 14
                    Avatar {
                        size: 42
                        name: rowItem.name
                        personId: rowItem.personId
                        photo: rowItem.photo
                        group: rowItem.group
                        store: page.store
                    }
                    Text {
                        objectName: "forwardName"
                        Layout.fillWidth: true
                        text: rowItem.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: "#111b21"
                        font.pixelSize: Math.round(16 * page.textScale)
                    }
                    Rectangle {
                        objectName: "forwardMark"
                        width: 24; height: 24; radius: 12
                        color: rowItem.picked ? "#00a884" : "transparent"
                        border.width: rowItem.picked ? 0 : 2
                        border.color: "#aebac1"
                        Icon { anchors.centerIn: parent; visible: rowItem.picked; name: "tick"; size: 16; color: "#ffffff"; stroke: 2.6 }
                    }
                }
                onClicked: st.toggle(rowItem.chatId)
            }
        }
    }

    // The send button, while something is picked.
    Rectangle {
        objectName: "forwardSend"
        visible: st.pickedCount > 0
        readonly property bool active: !st.sending
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: Math.min(parent.width - 40, sendRow.implicitWidth + 64)
        height: 52
        radius: 26
        color: !active ? "#8fd4c2" : sendArea.pressed ? "#008069" : "#00a884"
        Row {
            id: sendRow
            anchors.centerIn: parent
            spacing: 10
            Icon { name: "send"; color: "#ffffff"; size: 20; anchors.verticalCenter: parent.verticalCenter }
            Text {
                objectName: "forwardSendLabel"
                text: st.sendLabel
                color: "#ffffff"
                font.pixelSize: Math.round(16 * page.textScale)
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        MouseArea {
            id: sendArea
            anchors.fill: parent
            enabled: parent.active
            onClicked: st.send(page)
        }
    }
}
