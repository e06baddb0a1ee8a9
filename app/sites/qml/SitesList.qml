import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// The maker-hosted sites linked to the account: a card for each site that asks
// to connect, then a row for each other one. Pulled down, it reloads the sites.
Item {
    id: root
    objectName: "sitesList"

    property QtObject store: null
    property QtObject navigator: null
    property real textScale: 1
    readonly property alias listState: st

    SitesListState {
        id: st
        store: root.store
        navigator: root.navigator
    }

    Spinner {
        objectName: "sitesSpinner"
        anchors.centerIn: parent
        visible: !st.loaded
        color: "#00a884"
    }

    ListView {
        id: list
        objectName: "sitesListView"
        anchors.fill: parent
        anchors.leftMargin: -4
        anchors.rightMargin: -4
        visible: st.loaded
        model: st.model
        clip: true
        // Short lists can be pulled too.
        boundsBehavior: Flickable.DragAndOvershootBounds
        header: Item { height: 2; width: 1 }
        footer: Item { height: 96; width: 1 }
        onDragEnded: if (verticalOvershoot < -70) st.refresh()

        delegate: Item {
            id: entry
            required property int index
            required property string siteId
            required property bool ask
            required property string name
            required property color markFirst
            required property color markSecond
            required property string markLetter
            required property string time
            required property string line
            required property bool muted
            required property string badge
            required property bool emphasised
            required property string askTitle
            required property string host
            required property string askLine
            required property bool busy

            width: ListView.view.width
            height: ask ? askCard.height : siteRow.height

            SiteAskCard {
                id: askCard
                visible: entry.ask
                width: parent.width
                siteId: entry.siteId
                askTitle: entry.askTitle
                host: entry.host
                askLine: entry.askLine
                markFirst: entry.markFirst
                markSecond: entry.markSecond
                markLetter: entry.markLetter
                busy: entry.busy
                textScale: root.textScale
                onAnswered: (action) => st.answer(entry.index, action, root)
            }
            SiteRow {
                id: siteRow
                visible: !entry.ask
                width: parent.width
                siteId: entry.siteId
                name: entry.name
                markFirst: entry.markFirst
                markSecond: entry.markSecond
                markLetter: entry.markLetter
                time: entry.time
                line: entry.line
                muted: entry.muted
                badge: entry.badge
                emphasised: entry.emphasised
                textScale: root.textScale
                onTapped: st.open(entry.index, root)
                onMenuWanted: st.menu(entry.index, siteRow)
            }
        }

        Column {
            objectName: "notJoined"
            visible: st.notJoined
            width: list.width - 40
            x: 20
            y: 110
            spacing: 16
            Text {
                objectName: "notJoinedText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Brovenhal is not joined to this Quelmo account yet. To use Brovenhal, allow it in Settings."
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: Math.round(14.5 * root.textScale)
                color: "#3b4a54"
            }
            Button {
                id: settingsButton
                objectName: "openSettingsButton"
                anchors.horizontalCenter: parent.horizontalCenter
                leftPadding: 18
                rightPadding: 20
                topPadding: 10
                bottomPadding: 10
                contentItem: Row {
                    spacing: 8
                    Icon { anchors.verticalCenter: parent.verticalCenter; name: "settings"; size: 18; color: "#ffffff" }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Open Settings"
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: Math.round(14.5 * root.textScale)
                        font.weight: Font.DemiBold
                        color: "#ffffff"
                    }
                }
                background: Rectangle {
                    implicitHeight: 40
                    radius: height / 2
                    color: settingsButton.down ? "#006b58" : "#008069"
                }
                onClicked: st.openSettings(root)
            }
        }
    }

    Spinner {
        objectName: "sitesRefreshSpinner"
        visible: st.refreshing
        anchors.horizontalCenter: parent.horizontalCenter
        y: 12
    }
}
