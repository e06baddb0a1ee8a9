import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// The signed-in home page: four tabs, laid out with a rail at the left from 760
// logical pixels on (the desk layout) or under a floating bar below that.
Page {
    id: page
    objectName: "homeScreen"

    required property QtObject store
    property QtObject navigator: null
    property real textScale: 1
    readonly property alias home: home

    font.family: "Inter"
    font.pixelSize: Math.round(14 * textScale)
    background: Rectangle { color: "#ffffff" }

    HomeState {
        id: home
        store: page.store
        navigator: page.navigator
        width: page.width
        keyboard: Qt.inputMethod.visible && Qt.inputMethod.keyboardRectangle.height > 0
    }

    readonly property var entries: [
        { label: "Chats", icon: "chat" },
        { label: "Community", icon: "group" },
        { label: "POST", icon: "play" },
        { label: "Profile", icon: "person" }
    ]

    DeskRail {
        id: rail
        visible: home.deskMode
        height: parent.height
        entries: page.entries
        current: home.tab
        chatsBadge: home.chatsBadge
        onPicked: (index) => home.go(index)
    }

    Item {
        id: tabs
        objectName: "homeTabs"
        x: home.deskMode ? rail.width : 0
        width: parent.width - x
        height: parent.height

        TabPage {
            objectName: "tabChats"
            anchors.fill: parent
            active: home.tab === 0
            ChatsScreen {
                anchors.fill: parent
                store: page.store
                navigator: page.navigator
                active: home.tab === 0
                textScale: page.textScale
                deskPane: paneComponent
                deskEmpty: emptyComponent
                onScrolled: (direction) => { if (!home.deskMode) home.scrolled(direction) }
            }
        }
        TabPage {
            objectName: "tabCommunity"
            anchors.fill: parent
            active: home.tab === 1
            Loader {
                objectName: "communityLoader"
                anchors.fill: parent
                active: (home.built & 2) !== 0
                sourceComponent: FeedScreen { store: page.store; navigator: page.navigator; active: home.tab === 1; textScale: page.textScale }
            }
        }
        TabPage {
            objectName: "tabPost"
            anchors.fill: parent
            active: home.tab === 2
            Loader {
                objectName: "postLoader"
                anchors.fill: parent
                active: (home.built & 4) !== 0
                sourceComponent: PostPage { store: page.store; active: home.tab === 2; backdrop: tabs }
            }
        }
        TabPage {
            objectName: "tabProfile"
            anchors.fill: parent
            active: home.tab === 3
            Loader {
                objectName: "profileLoader"
                anchors.fill: parent
                active: (home.built & 8) !== 0
                sourceComponent: ProfileScreen { store: page.store; navigator: page.navigator; textScale: page.textScale }
            }
        }
    }

    PillBar {
        id: pill
        visible: !home.deskMode
        entries: page.entries
        current: home.tab
        backdrop: tabs
        anchors.horizontalCenter: parent.horizontalCenter
        scale: Math.min(1, (page.width - 8) / implicitWidth)
        transformOrigin: Item.Bottom
        y: page.height - height - 6 + (home.barShown ? 0 : 1.8 * height)
        opacity: home.barShown ? 1 : 0
        enabled: home.barShown
        Behavior on y { NumberAnimation { duration: 260; easing.type: Easing.OutCubic } }
        Behavior on opacity { NumberAnimation { duration: 200 } }
        onPicked: (index) => home.go(index)
    }

    Component {
        id: paneComponent
        DeskPane {
            screen: page.navigator ? page.navigator.deskChat : ({})
            navigator: page.navigator
            textScale: page.textScale
        }
    }
    Component {
        id: emptyComponent
        DeskEmpty {}
    }
}
