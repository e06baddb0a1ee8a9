import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Quelmo

// The "Chats" tab: header, search, tabs and folders, banners and the list of
// chats; in the desk layout the desk pane (given by the home page) sits to the
// right of the list.
Page {
    id: page
    objectName: "chatsScreen"

    required property QtObject store
    property QtObject navigator: null
    property bool active: true
    property real textScale: 1
    // The desk pane and the empty pane, made by whoever hosts this page.
    property Component deskPane: null
    property Component deskEmpty: null
    readonly property alias screenState: st
    readonly property bool desk: st.deskMode

    // A user scroll of the list: > 0 towards its start, < 0 towards its end.
    signal scrolled(int direction)

    font.family: "Inter"
    font.pixelSize: Math.round(14 * textScale)
    background: GlowBackground {}

    ChatsScreenState {
        id: st
        store: page.store
        navigator: page.navigator
        active: page.active
        onBlockedWanted: blockedDialog.open()
        onShownChanged: page.checkNarrow()
    }

    function checkNarrow() {
        if (!st.deskMode && st.deskChat.chatId !== undefined && st.deskChat.chatId !== "")
            st.takeOverDeskChat(page)
    }
    Component.onCompleted: checkNarrow()

    Item {
        id: column
        width: page.desk ? Math.max(320, Math.min(430, page.width * 0.33)) : page.width
        height: page.height

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 12
            spacing: 10

            // The header and the title row come before the search box: lifted, their
            // buttons' tooltips are drawn over what lies under them.
            GlassBox {
                objectName: "chatsHeader"
                z: 3
                Layout.fillWidth: true
                implicitHeight: 74
                radius: 22
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 18
                    anchors.rightMargin: 14
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Text {
                            text: "Quelmo"
                            textFormat: Text.PlainText
                            font.family: "Poppins"
                            font.pixelSize: Math.round(24 * page.textScale)
                            font.weight: Font.Bold
                            color: "#0b3d35"
                        }
                        Text {
                            Layout.fillWidth: true
                            text: "Chats with the people you work with"
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Math.round(12.5 * page.textScale)
                            color: "#3b4a54"
                        }
                    }
                    RoundIconButton {
                        objectName: "refreshButton"
                        iconName: "refresh"
                        label: "Refresh"
                        onClicked: st.reload()
                    }
                }
            }

            RowLayout {
                objectName: "chatsTitleRow"
                z: 2
                Layout.fillWidth: true
                Layout.leftMargin: 4
                spacing: 4
                Text {
                    Layout.fillWidth: true
                    text: "Chats"
                    textFormat: Text.PlainText
                    font.family: "Poppins"
                    font.pixelSize: Math.round(20 * page.textScale)
                    font.weight: Font.Bold
                    color: "#111b21"
                }
                AbstractButton {
                    id: newChatButton
                    implicitWidth: 40
                    implicitHeight: 40
                    objectName: "newChatButton"
                    hoverEnabled: true
                    HoverTip { text: "New chat" }
                    background: Rectangle { radius: 20; color: newChatButton.hovered ? "#ccffffff" : "transparent" }
                    contentItem: Item { implicitWidth: 24; implicitHeight: 24; Icon { anchors.centerIn: parent; name: "newchat"; color: "#008069" } }
                    onClicked: st.newChat(page)
                }
                AbstractButton {
                    id: menuButton
                    implicitWidth: 40
                    implicitHeight: 40
                    objectName: "menuButton"
                    hoverEnabled: true
                    HoverTip { text: "Menu" }
                    background: Rectangle { radius: 20; color: menuButton.hovered ? "#ccffffff" : "transparent" }
                    contentItem: Item { implicitWidth: 24; implicitHeight: 24; Icon { anchors.centerIn: parent; name: "menu"; color: "#3b4a54" } }
                    onClicked: st.mainMenu(menuButton)
                }
            }

            Rectangle {
                objectName: "pinBanner"
                visible: st.pinBanner
                Layout.fillWidth: true
                implicitHeight: pinRow.implicitHeight + 16
                radius: 16
                color: "#fff7e6"
                border.color: "#fde7b5"
                RowLayout {
                    id: pinRow
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 6
                    spacing: 10
                    Icon { name: "key"; color: "#b45309"; size: 20 }
                    Text {
                        Layout.fillWidth: true
                        text: "Enter your backup PIN to read your older messages on this phone."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Math.round(13 * page.textScale)
                        color: "#3b4a54"
                    }
                    TextAction {
                        objectName: "enterPinButton"
                        text: "Enter PIN"
                        textScale: page.textScale
                        onClicked: st.askPin(page)
                    }
                }
            }

            Rectangle {
                objectName: "searchBox"
                Layout.fillWidth: true
                implicitHeight: 40
                radius: 20
                color: "#ffffff"
                border.color: searchField.activeFocus ? "#00a884" : "#e9edef"
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 6
                    spacing: 8
                    Icon { name: "search"; size: 18; color: "#667781" }
                    TextField {
                        id: searchField
                        objectName: "searchField"
                        Layout.fillWidth: true
                        placeholderText: "Search chats"
                        placeholderTextColor: "#8696a0"
                        background: null
                        leftPadding: 0
                        font.pixelSize: Math.round(14 * page.textScale)
                        color: "#111b21"
                        onTextChanged: st.query = text
                    }
                    AbstractButton {
                        objectName: "clearSearch"
                        visible: searchField.text !== ""
                        implicitWidth: 26
                        implicitHeight: 26
                        background: Rectangle { radius: 13; color: "#e9edef" }
                        contentItem: Item { Icon { anchors.centerIn: parent; name: "close"; size: 14; color: "#3b4a54" } }
                        onClicked: searchField.clear()
                    }
                    Item { visible: searchField.text === ""; implicitWidth: 6 }
                }
            }

            ListView {
                id: tabStrip
                objectName: "tabStrip"
                Layout.fillWidth: true
                implicitHeight: 40
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: st.tabs
                delegate: ChatTab {
                    required property var modelData
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    key: modelData.key
                    label: modelData.label
                    count: modelData.count
                    selected: modelData.selected
                    iconName: modelData.icon
                    textScale: page.textScale
                    maxWidth: tabStrip.width
                    onClicked: st.selectTab(modelData.key, page)
                }
            }

            RowLayout {
                objectName: "folderLine"
                visible: st.folderLine !== ""
                Layout.fillWidth: true
                Layout.leftMargin: 6
                spacing: 8
                Icon { name: "folder"; size: 18; color: "#008069" }
                Text {
                    objectName: "folderLineText"
                    Layout.fillWidth: true
                    text: st.folderLine
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Math.round(13.5 * page.textScale)
                    font.weight: Font.DemiBold
                    color: "#3b4a54"
                }
                TextAction {
                    objectName: "editFolderButton"
                    text: "Edit folder"
                    textScale: page.textScale
                    onClicked: st.editFolder(st.tabKey, page)
                }
            }

            AbstractButton {
                objectName: "connectBanner"
                visible: st.connectBanner !== ""
                Layout.fillWidth: true
                implicitHeight: 48
                background: Rectangle { radius: 16; color: "#eef6ff"; border.color: "#cfe3ff" }
                contentItem: RowLayout {
                    spacing: 10
                    Item { implicitWidth: 2 }
                    Icon { name: "globe"; size: 20; color: "#1d4ed8" }
                    Text {
                        objectName: "connectText"
                        Layout.fillWidth: true
                        text: st.connectBanner
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: Math.round(13.5 * page.textScale)
                        color: "#1e3a8a"
                    }
                    Icon { name: "chevron"; size: 18; color: "#1d4ed8" }
                    Item { implicitWidth: 4 }
                }
                onClicked: st.selectTab("__sites", page)
            }

            Item {
                id: listArea
                Layout.fillWidth: true
                Layout.fillHeight: true

                // The maker-site view: the sites list.
                Loader {
                    objectName: "sitesArea"
                    anchors.fill: parent
                    active: st.loaded && st.showSites
                    visible: active
                    source: "qrc:/quel/qml/SitesList.qml"
                    onLoaded: {
                        item.store = Qt.binding(function() { return page.store })
                        item.navigator = Qt.binding(function() { return page.navigator })
                        item.textScale = Qt.binding(function() { return page.textScale })
                    }
                }

                ListView {
                    id: list
                    objectName: "chatList"
                    anchors.fill: parent
                    anchors.leftMargin: -4
                    anchors.rightMargin: -4
                    visible: st.loaded && !st.showSites
                    model: st.model
                    reuseItems: true
                    cacheBuffer: 900
                    clip: true
                    boundsBehavior: Flickable.DragAndOvershootBounds
                    header: Item { height: 2; width: 1 }
                    footer: Item { height: page.desk ? 12 : 96 + Qt.inputMethod.keyboardRectangle.height; width: 1 }
                    delegate: ChatRow {
                        store: page.store
                        textScale: page.textScale
                        width: list.width
                        onTapped: st.open(index, page)
                        onMenuWanted: st.rowMenu(index, this)
                    }
                    property real lastY: 0
                    property bool lastBeyond: false
                    onContentYChanged: {
                        // Past either end (the overshoot and its rebound) the list is
                        // not scrolled by the user: a rebound from the top is no
                        // scroll towards the end.
                        const top = originY - topMargin
                        const end = Math.max(top, originY + contentHeight + bottomMargin - height)
                        const beyond = contentY < top - 0.5 || contentY > end + 0.5
                        if (moving && (dragging || flicking) && !beyond && !lastBeyond) {
                            const d = contentY - lastY
                            if (Math.abs(d) > 2) page.scrolled(d > 0 ? -1 : 1)
                        }
                        lastY = contentY
                        lastBeyond = beyond
                    }
                    onDragEnded: if (contentY < -70) st.refresh()

                    Text {
                        objectName: "emptyText"
                        visible: list.count === 0
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 120
                        text: st.emptyText
                        textFormat: Text.PlainText
                        font.pixelSize: Math.round(15 * page.textScale)
                        color: "#667781"
                    }
                }

                Spinner {
                    objectName: "refreshSpinner"
                    visible: st.refreshing
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 12
                }
            }
        }
    }

    Rectangle {
        visible: page.desk
        x: column.width
        width: 1
        height: page.height
        color: "#e3e6ea"
    }

    Loader {
        id: paneLoader
        objectName: "deskPaneArea"
        active: page.desk
        x: column.width + 1
        width: Math.max(0, page.width - x)
        height: page.height
        property int paneKey: st.deskChat.key || 0
        property bool hasChat: st.deskChat.chatId !== undefined
        sourceComponent: hasChat ? page.deskPane : page.deskEmpty
        onPaneKeyChanged: {
            // Another chat page: a fresh pane with a fresh navigator.
            if (!active) return
            active = false
            active = Qt.binding(function() { return page.desk })
        }
        onLoaded: if (item && item.screen !== undefined) item.screen = st.deskChat
    }

    Popup {
        id: blockedDialog
        objectName: "blockedDialog"
        parent: T.Overlay.overlay
        modal: true
        dim: true
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 360, 420)
        padding: 22
        background: Rectangle { radius: 24; color: "#ffffff" }
        contentItem: ColumnLayout {
            spacing: 12
            Text {
                text: "Blocked contacts"
                textFormat: Text.PlainText
                font.family: "Poppins"
                font.pixelSize: Math.round(20 * page.textScale)
                font.weight: Font.DemiBold
                color: "#111b21"
            }
            Text {
                objectName: "noneBlocked"
                visible: st.blockedRows.length === 0
                text: "You have not blocked anybody."
                textFormat: Text.PlainText
                color: "#3b4a54"
            }
            Repeater {
                model: st.blockedRows
                delegate: RowLayout {
                    required property var modelData
                    objectName: "blockedRow"
                    Layout.fillWidth: true
                    Text {
                        objectName: "blockedName"
                        Layout.fillWidth: true
                        text: modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: "#111b21"
                    }
                    TextAction {
                        objectName: "unblockButton"
                        text: "Unblock"
                        textScale: page.textScale
                        onClicked: st.unblock(modelData.id, blockedDialog.contentItem)
                    }
                }
            }
            TextAction {
                objectName: "closeBlocked"
                Layout.alignment: Qt.AlignRight
                text: "Close"
                textScale: page.textScale
                onClicked: blockedDialog.close()
            }
        }
    }
}
