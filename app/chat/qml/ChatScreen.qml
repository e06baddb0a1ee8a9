import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The chat page: the header (or the search bar), the message list and, under
// it, the composer's place. Its state lives in ChatScreenState.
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
    // What fills the composer's place.
    property Component composer: Component {
        Composer {
            store: page.store
            chatId: page.chatId
            textScale: page.textScale
            host: page
            onSent: page.toNewest()
            id: composerPart
            // The attach and picture buttons open the page's media flows.
            Connections {
                target: composerPart.composerState
                function onAttachAsked() { page.media.attach(page, composerPart.field.text) }
                function onPickAsked() { page.media.pickPhoto(page, composerPart.field.text) }
            }
            Binding {
                target: composerPart.composerState
                property: "picking"
                value: page.media.picking
            }
        }
    }
    readonly property Item composerItem: composerLoader.item
    readonly property alias screenState: st
    readonly property alias list: list

    font.family: "Inter"
    font.pixelSize: Math.round(14 * textScale)

    ChatScreenState {
        id: st
        store: page.store
        navigator: page.navigator
        chatId: page.chatId
        title: page.title
        peer: page.peer
        isGroup: page.isGroup
        photo: page.photo
        jumpTarget: page.jumpTarget
        onOpen: page.onOpen
        current: page.StackView.view ? page.StackView.status === StackView.Active : true
        onRevealRow: function(row, animate) { page.reveal(row, animate) }
    }

    Component.onCompleted: st.begin(page)

    MessageMenu {
        id: messageMenu
        store: page.store
        navigator: page.navigator
        onReplyStarted: if (page.composerItem) page.composerItem.takeFocus()
        onEditStarted: function(text) { if (page.composerItem) page.composerItem.setText(text) }
    }
    function msgMenu(msgId) { messageMenu.open(page, msgId) }

    // Scrolls the list to its newest end over 200 ms. After a send the new row
    // comes a moment later: the glide starts again when it has arrived.
    property bool followNewest: false
    Timer { id: followTimer; interval: 2000; onTriggered: page.followNewest = false }
    function toNewest() {
        page.followNewest = true
        followTimer.restart()
        page.glideToNewest()
    }
    // The glide runs on the distance from the newest end, not on a position
    // worked out at its start: a reply or edit bar that closes as the message
    // goes gives the list more height on the way, and a fixed target would
    // leave the list past its end with a gap under the newest row.
    property real glideGap: 0
    function glideToNewest() {
        if (!list.visible) return
        newestAnimation.from = list.fromNewest
        // The end with its margin under the newest row, where the list rests by itself.
        newestAnimation.to = -list.bottomMargin
        newestAnimation.restart()
    }
    // Only the glide changes glideGap.
    onGlideGapChanged: list.contentY = list.originY + list.contentHeight - list.height - page.glideGap
    NumberAnimation {
        id: newestAnimation
        target: page
        property: "glideGap"
        duration: 200
        easing.type: Easing.OutCubic
    }

    readonly property bool firstInPane: {
        const v = page.StackView.view
        return v !== null && v.objectName === "deskPaneStack" && page.StackView.index === 0
    }

    // Escape ends a search, else goes back (in the desk pane the pane takes it first).
    Keys.onEscapePressed: (event) => {
        if (event.isAutoRepeat) return
        if (st.searching) st.leaveSearch()
        else page.back()
    }

    function back() {
        if (page.navigator && page.navigator.deskMode && page.firstInPane) {
            st.closeDesk()
        } else if (page.StackView.view) {
            page.StackView.view.pop()
        }
    }

    // Brings a row into view with its middle at 0.4 of the height from the bottom edge.
    property int revealing: -1
    function reveal(row, animate) {
        page.revealing = row
        const from = list.contentY
        list.positionViewAtIndex(row, ListView.Center)
        const item = list.itemAtIndex(row)
        let target = list.contentY
        if (item) target = item.y + item.height / 2 - list.height * 0.6
        const lo = list.originY
        const hi = list.originY + list.contentHeight - list.height
        target = Math.max(lo, Math.min(hi, target))
        if (animate && Math.abs(target - from) < list.height * 3) {
            list.contentY = from
            revealAnimation.from = from
            revealAnimation.to = target
            revealAnimation.restart()
        } else {
            list.contentY = target
            Qt.callLater(page.settleReveal)
        }
    }

    // Rows built on the way can change their heights: make sure the row ended in view.
    function settleReveal() {
        if (page.revealing < 0 || page.revealing >= list.count) return
        const item = list.itemAtIndex(page.revealing)
        const top = item ? item.y - list.contentY : -1
        if (!item || top + item.height < 0 || top > list.height)
            list.positionViewAtIndex(page.revealing, ListView.Center)
    }

    background: Rectangle {
        color: "#efeae2"
        gradient: Gradient {
            GradientStop { position: 0; color: "#f3efe9" }
            GradientStop { position: 1; color: "#e9f3ee" }
        }
    }

    header: Rectangle {
        implicitHeight: 60
        color: "#f7f8f8"
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#e4e8ea" }

        // The chat's header.
        RowLayout {
            objectName: "chatHeader"
            anchors.fill: parent
            anchors.leftMargin: 6
            anchors.rightMargin: 8
            spacing: 4
            visible: !st.searching

            HeaderButton {
                readonly property bool closes: page.navigator !== null && page.navigator.deskMode && page.firstInPane
                objectName: closes ? "closeChat" : "backArrow"
                iconName: closes ? "close" : "back"
                tip: closes ? "Close chat (Esc)" : ""
                onClicked: page.back()
            }

            Item {
                objectName: "chatIdentity"
                Layout.fillWidth: true
                Layout.fillHeight: true
                RowLayout {
                    anchors.fill: parent
                    spacing: 10
                    Avatar {
                        size: 38
                        name: st.shownTitle
                        personId: st.avatarId
                        photo: st.avatarPhoto
                        group: page.isGroup
                        store: page.store
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 1
                        Text {
                            objectName: "chatTitle"
                            Layout.fillWidth: true
                            text: st.shownTitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: Math.round(16 * page.textScale)
                            font.weight: Font.DemiBold
                            color: "#111b21"
                        }
                        Text {
                            objectName: "chatStatus"
                            Layout.fillWidth: true
                            visible: text !== ""
                            text: st.statusLine
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            font.pixelSize: Math.round(12 * page.textScale)
                            color: st.typing ? "#00a884" : "#667781"
                        }
                    }
                }
                TapHandler { onTapped: st.info() }
            }

            HeaderButton {
                objectName: "videoCall"
                visible: !st.groupChat
                iconName: "video"
                tip: "Video call"
                onClicked: st.call(true)
            }
            HeaderButton {
                objectName: "voiceCall"
                visible: !st.groupChat
                iconName: "phone"
                ownGlyph: true
                tip: "Voice call"
                onClicked: st.call(false)
            }
            HeaderButton {
                id: menuButton
                objectName: "chatMenu"
                iconName: "menu"
                tip: "Menu"
                onClicked: st.openMenu(menuButton)
            }
        }

        // The search bar in its place.
        RowLayout {
            objectName: "searchBar"
            anchors.fill: parent
            anchors.leftMargin: 6
            anchors.rightMargin: 8
            spacing: 4
            visible: st.searching
            onVisibleChanged: if (visible) searchField.forceActiveFocus()

            HeaderButton {
                objectName: "leaveSearch"
                iconName: "back"
                onClicked: st.leaveSearch()
            }
            TextField {
                id: searchField
                objectName: "searchField"
                Layout.fillWidth: true
                placeholderText: "Search in this chat"
                text: st.searchText
                onTextEdited: st.searchText = text
                onAccepted: st.search()
                font.pixelSize: Math.round(15 * page.textScale)
                background: Rectangle { radius: 18; color: "#ffffff"; border.color: searchField.activeFocus ? "#00a884" : "#e4e8ea" }
                leftPadding: 14
            }
            Spinner {
                objectName: "searchBusy"
                visible: st.searchBusy
                width: 18
                height: 18
            }
            Text {
                objectName: "searchCounter"
                visible: !st.searchBusy && st.counter !== ""
                text: st.counter
                color: "#667781"
                font.pixelSize: Math.round(13 * page.textScale)
            }
            HeaderButton {
                objectName: "searchOlder"
                enabled: st.canOlder
                iconName: "up"
                ownGlyph: true
                tip: "Older"
                onClicked: st.step(-1)
            }
            HeaderButton {
                objectName: "searchNewer"
                enabled: st.canNewer
                iconName: "down"
                ownGlyph: true
                tip: "Newer"
                onClicked: st.step(1)
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The message area.
        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true

            Spinner {
                objectName: "bodySpinner"
                anchors.centerIn: parent
                visible: st.loading
                width: 28
                height: 28
            }
            Text {
                objectName: "bodyError"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 48)
                visible: !st.loading && st.errorText !== ""
                text: st.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: "#667781"
            }
            Chip {
                objectName: "noMessages"
                anchors.centerIn: parent
                visible: !st.loading && st.errorText === "" && list.count === 0
                text: "No messages yet"
                textScale: page.textScale
            }

            ListView {
                id: list
                objectName: "messageList"
                anchors.fill: parent
                visible: !st.loading && st.errorText === "" && count > 0
                model: st.model
                verticalLayoutDirection: ListView.BottomToTop
                reuseItems: true
                cacheBuffer: 600
                boundsBehavior: Flickable.StopAtBounds
                topMargin: 6
                bottomMargin: 10
                // Distance from the newest end, and the most it can be.
                readonly property real fromNewest: originY + contentHeight - contentY - height
                readonly property real maxFromNewest: Math.max(0, contentHeight - height)
                onContentYChanged: if (visible && !revealAnimation.running) st.scrolled(fromNewest, maxFromNewest)
                // A reply or edit bar, or a longer text in the composer, takes height
                // from the list or gives it back: what stands at the bottom edge stays
                // there, so the newest row is neither covered nor left above a gap.
                // (Flickable has already pulled contentY into its bounds by then, so
                // the distance from the newest end is taken from before the change.)
                property real shownHeight: 0
                property real keptGap: 0
                onHeightChanged: {
                    if (visible && shownHeight > 0) {
                        const top = originY - topMargin
                        const end = Math.max(top, originY + contentHeight + bottomMargin - height)
                        contentY = Math.max(top, Math.min(end, originY + contentHeight - height - keptGap))
                    }
                    shownHeight = height
                    keptGap = fromNewest
                }
                onVisibleChanged: {
                    shownHeight = height
                    keptGap = fromNewest
                }
                onFromNewestChanged: {
                    if (fromNewest < 60) page.unseen = 0
                    if (height === shownHeight) keptGap = fromNewest
                }

                delegate: MessageRow {
                    state: st
                    mediaSide: page.media
                    onReplied: page.focusComposer()
                    pageWidth: page.width
                    textScale: page.textScale
                    onJumpTo: function(id) { st.jump(id) }
                    onMenuAsked: function(id) { page.msgMenu(id) }
                }

                // Drawn at the top of this bottom-up list: older messages on their way.
                footer: Item {
                    width: list.width
                    height: st.loadingOlder ? 40 : 0
                    Spinner {
                        objectName: "olderSpinner"
                        anchors.centerIn: parent
                        visible: st.loadingOlder
                    }
                }

                NumberAnimation on contentY {
                    id: revealAnimation
                    running: false
                    duration: 250
                    easing.type: Easing.OutCubic
                    onFinished: page.settleReveal()
                }

                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            }

            // Back to the newest message, with the count of those that came meanwhile.
            Rectangle {
                id: toBottom
                objectName: "toBottom"
                visible: list.visible && list.fromNewest > 300
                width: 42
                height: 42
                radius: 21
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 16
                color: "#ffffff"
                border.color: "#e4e8ea"
                ChatGlyph { anchors.centerIn: parent; name: "down"; color: "#54656f" }
                Rectangle {
                    objectName: "unseenBadge"
                    visible: page.unseen > 0
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: -4
                    width: Math.max(20, unseenText.implicitWidth + 10)
                    height: 20
                    radius: 10
                    color: "#25d366"
                    Text { id: unseenText; anchors.centerIn: parent; text: page.unseen; color: "white"; font.pixelSize: 11; font.bold: true }
                }
                TapHandler {
                    onTapped: {
                        list.positionViewAtBeginning()
                        page.unseen = 0
                    }
                }
            }
        }

        // Why nothing can be sent here any more.
        Rectangle {
            objectName: "closedNotice"
            Layout.fillWidth: true
            visible: st.notice !== ""
            implicitHeight: visible ? noticeRow.implicitHeight + 20 : 0
            color: "#f7f8f8"
            Row {
                id: noticeRow
                anchors.centerIn: parent
                spacing: 8
                Text {
                    id: noticeText
                    objectName: "noticeText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, page.width - 32 - (unblockButton.visible ? unblockButton.width + 8 : 0))
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: st.notice
                    textFormat: Text.PlainText
                    color: "#54656f"
                    font.pixelSize: Math.round(13.5 * page.textScale)
                }
                TextAction {
                    id: unblockButton
                    objectName: "unblockButton"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: st.canUnblock
                    text: "Unblock"
                    textScale: page.textScale
                    onClicked: st.unblock()
                }
            }
        }

        // The composer's place.
        Rectangle {
            objectName: "composerSlot"
            Layout.fillWidth: true
            visible: st.notice === ""
            implicitHeight: composerLoader.item ? composerLoader.item.implicitHeight : 58
            color: "#f7f8f8"
            Rectangle { width: parent.width; height: 1; color: "#e4e8ea" }
            Loader {
                id: composerLoader
                anchors.fill: parent
                sourceComponent: page.composer
            }
        }
    }

    // The media of the page: tiles, photos, voice rows, the attach sheet; the
    // composer's attach and picture buttons start its flows.
    readonly property alias media: media
    ChatMedia {
        id: media
        store: page.store
        navigator: page.navigator
        onPhotoSent: page.toNewest()
    }
    function focusComposer() {
        if (page.composerItem) page.composerItem.takeFocus()
    }

    property int unseen: 0
    Connections {
        target: st.model
        function onArrived(count, others) {
            if (!page.followNewest && list.fromNewest > 300) page.unseen += others
        }
        // A row at the newest end: my message shown, or stored in the place of its echo.
        function onRowsInserted(parent, first, last) {
            if (page.followNewest && first === 0) Qt.callLater(page.glideToNewest)
        }
    }
}
