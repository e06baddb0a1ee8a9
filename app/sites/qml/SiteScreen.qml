import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The page of one linked site: a header with its name and menu; its notes and,
// for a site with chat, the conversation with the website and a composer. A
// maker-hosted site without chat shows its dashboard in the box area instead.
Page {
    id: page
    objectName: "siteScreen"

    required property QtObject store
    property QtObject navigator: null
    required property string siteId
    property real textScale: 1
    readonly property alias screenState: st
    // A back request while a box is open steps back inside the page instead.
    readonly property bool canGoBack: st.canGoBack

    focus: true
    Keys.onBackPressed: st.goBack()
    Keys.onEscapePressed: st.goBack()

    font.family: "Inter"
    font.pixelSize: Math.round(14 * textScale)
    background: GlowBackground {}

    SiteScreenState {
        id: st
        store: page.store
        navigator: page.navigator
        siteId: page.siteId
    }

    Component.onCompleted: st.begin(page)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        GlassBox {
            objectName: "siteHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 10
            implicitHeight: 68
            radius: 26

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 8
                spacing: 8

                AbstractButton {
                    id: backButton
                    objectName: "siteBack"
                    implicitWidth: 40
                    implicitHeight: 40
                    hoverEnabled: true
                    HoverTip { text: "Back" }
                    background: Rectangle { radius: 20; color: backButton.hovered ? "#ccffffff" : "transparent" }
                    contentItem: Item { Icon { anchors.centerIn: parent; name: "back"; color: "#111b21" } }
                    onClicked: st.goBack()
                }
                SiteMark {
                    objectName: "siteHeaderMark"
                    size: 40
                    first: st.markFirst
                    second: st.markSecond
                    letter: st.markLetter
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                    spacing: 1
                    Text {
                        objectName: "siteName"
                        Layout.fillWidth: true
                        text: st.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: "Inter"
                        font.pixelSize: Math.round(16 * page.textScale)
                        font.weight: Font.Bold
                        color: "#111b21"
                    }
                    Text {
                        objectName: "siteHost"
                        Layout.fillWidth: true
                        text: st.hostLine
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: "Inter"
                        font.pixelSize: Math.round(12.5 * page.textScale)
                        color: "#667781"
                    }
                }
                Icon {
                    objectName: "siteMuted"
                    visible: st.muted
                    name: "belloff"
                    size: 18
                    color: "#8696a0"
                }
                AbstractButton {
                    id: menuButton
                    objectName: "siteMenuButton"
                    implicitWidth: 40
                    implicitHeight: 40
                    hoverEnabled: true
                    HoverTip { text: "Menu" }
                    background: Rectangle { radius: 20; color: menuButton.hovered ? "#ccffffff" : "transparent" }
                    contentItem: Item { Icon { anchors.centerIn: parent; name: "menu"; color: "#3b4a54" } }
                    onClicked: st.openMenu(menuButton)
                }
            }
        }

        // An open box: its bar, then the CRM box's plan card or the Leads box's switch.
        SiteBoxBar {
            visible: st.inBox && !st.loading
            Layout.fillWidth: true
            Layout.topMargin: 6
            screenState: st
            textScale: page.textScale
        }
        Loader {
            objectName: "crmCardPlace"
            active: st.inBox && !st.loading && st.section === "crm"
            visible: active
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 6
            sourceComponent: CrmPlanCard { store: page.store }
        }
        SiteLeadsSwitch {
            visible: st.inBox && !st.loading && st.section === "leads"
            Layout.fillWidth: true
            screenState: st
            textScale: page.textScale
        }

        Item {
            id: body
            objectName: "siteBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 6

            Spinner {
                objectName: "siteSpinner"
                anchors.centerIn: parent
                visible: st.loading
                color: "#00a884"
            }

            // The dashboard of a box site: the grid, a box's page, the responses
            // page or the leads panel.
            SiteBoxArea {
                objectName: "siteBoxArea"
                anchors.fill: parent
                visible: !st.loading && st.boxArea
                screenState: st
                store: page.store
                navigator: page.navigator
                textScale: page.textScale
            }

            ListView {
                id: notes
                objectName: "siteNotes"
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                visible: !st.loading && !st.boxArea
                model: st.model
                // Newest at the bottom, as in a chat.
                verticalLayoutDirection: ListView.BottomToTop
                reuseItems: true
                cacheBuffer: 600
                clip: true
                spacing: 6
                boundsBehavior: Flickable.DragAndOvershootBounds
                // Distance from the newest end, and the most it can be.
                readonly property real fromNewest: originY + contentHeight - contentY - height
                readonly property real maxFromNewest: Math.max(0, contentHeight - height)
                // What the list shows stays put from the newest end when the list
                // gets shorter or taller (the CRM plan card coming in above it).
                // Worked out here: the bound values may not have caught up yet.
                function gapToNewest() { return originY + contentHeight - contentY - height }
                property real keptFromNewest: 0
                property real keptHeight: 0
                onContentYChanged: {
                    if (height === keptHeight) keptFromNewest = Math.max(0, gapToNewest())
                    if (visible && count > 0) st.scrolled(fromNewest, maxFromNewest)
                }
                onHeightChanged: {
                    keptHeight = height
                    if (visible && count > 0)
                        contentY = originY + contentHeight - height - Math.min(keptFromNewest, Math.max(0, contentHeight - height))
                }
                // Pulled past either end (down at the top, up at the newest end): the newest page again.
                onDragEnded: if (Math.abs(verticalOvershoot) > 70) st.refresh()

                // Inside a box the notes are short cards.
                delegate: st.inBox ? boxNote : siteLine
                Component {
                    id: siteLine
                    SiteLine {
                        screenState: st
                        width: notes.width
                        textScale: page.textScale
                    }
                }
                Component {
                    id: boxNote
                    SiteShortNote {
                        screenState: st
                        width: notes.width
                        textScale: page.textScale
                    }
                }

                // At the top of this bottom-up list: older notes on their way.
                footer: Item {
                    width: notes.width
                    height: st.loadingOlder ? 40 : 0
                    Spinner {
                        objectName: "olderSpinner"
                        anchors.centerIn: parent
                        visible: st.loadingOlder
                    }
                }

                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            }

            Text {
                objectName: "siteEmpty"
                visible: !st.loading && !st.boxArea && notes.count === 0
                anchors.horizontalCenter: parent.horizontalCenter
                y: 140
                width: parent.width - 48
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: st.emptyText
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: Math.round(15 * page.textScale)
                color: "#667781"
            }

            Spinner {
                objectName: "siteRefreshSpinner"
                visible: st.refreshing
                anchors.horizontalCenter: parent.horizontalCenter
                y: 8
            }
        }

        // A site with chat: the notice and the composer.
        RowLayout {
            objectName: "siteChatNotice"
            visible: st.chat
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 4
            spacing: 6
            Icon { name: "info"; size: 15; stroke: 1.8; color: "#667781" }
            Text {
                Layout.fillWidth: true
                text: "Messages to a website are read by that website (not end-to-end encrypted)."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "Inter"
                font.pixelSize: Math.round(12 * page.textScale)
                color: "#667781"
            }
        }
        SiteComposer {
            visible: st.chat
            Layout.fillWidth: true
            screenState: st
            textScale: page.textScale
        }
        Item {
            visible: !st.chat
            Layout.fillWidth: true
            implicitHeight: 8
        }
    }
}
