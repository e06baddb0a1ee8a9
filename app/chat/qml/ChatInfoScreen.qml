import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// "Contact info" or "Group info": the avatar and name, the group's description,
// the newest photos, the saved name, mute and encryption, the members, and the
// actions exit, block and report. Drawn again on every change of the store.
Page {
    id: page
    objectName: "chatInfoScreen"

    required property QtObject store
    property QtObject navigator: null
    property string chatId
    property string peer
    property bool isGroup: false
    property string photo
    property real textScale: 1

    font.family: "Inter"
    font.pixelSize: Math.round(14 * textScale)
    background: GlowBackground {}

    ChatInfoState {
        id: st
        store: page.store
        chatId: page.chatId
        title: page.title
        peer: page.peer
        isGroup: page.isGroup
        photo: page.photo
        navigator: page.navigator
    }
    readonly property var s: st.shown

    header: PageTitleBar {
        title: page.s.group ? "Group info" : "Contact info"
        icon: "close"
        tooltip: "Close"
        textScale: page.textScale
        onClosed: if (page.StackView.view) page.StackView.view.pop()
    }

    Flickable {
        id: flick
        objectName: "infoList"
        anchors.fill: parent
        contentHeight: cards.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: cards
            x: Math.max(14, (parent.width - width) / 2)
            width: Math.min(flick.width - 28, 640)
            y: 6
            spacing: 14

            InfoCard {
                textScale: page.textScale
                Item {
                    Layout.fillWidth: true
                    implicitHeight: header.implicitHeight + 30
                    Column {
                    id: header
                    y: 16
                    width: parent.width
                    spacing: 6
                    Item {
                        anchors.horizontalCenter: parent.horizontalCenter
                        implicitWidth: 128
                        implicitHeight: 128
                        BrandRing { anchors.fill: parent }
                        Avatar {
                            objectName: "infoAvatar"
                            anchors.centerIn: parent
                            size: 116
                            name: page.s.name || ""
                            personId: page.s.colourId || ""
                            photo: page.s.avatarPhoto || ""
                            group: !!page.s.group
                            store: page.store
                        }
                    }
                    Text {
                        objectName: "infoName"
                        width: parent.width
                        topPadding: 6
                        horizontalAlignment: Text.AlignHCenter
                        text: page.s.name || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: "Poppins"
                        font.pixelSize: Math.round(22 * page.textScale)
                        font.weight: Font.DemiBold
                        color: "#111b21"
                    }
                    Text {
                        objectName: "infoSubLine"
                        width: parent.width
                        visible: text !== ""
                        horizontalAlignment: Text.AlignHCenter
                        text: page.s.subLine || ""
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: Math.round(14.5 * page.textScale)
                        color: "#667781"
                    }
                }
                }
            }

            InfoCard {
                visible: !!page.s.group
                heading: "Description"
                textScale: page.textScale
                Text {
                    objectName: "infoDescription"
                    Layout.fillWidth: true
                    Layout.leftMargin: 18
                    Layout.rightMargin: 18
                    Layout.topMargin: 2
                    text: page.s.description || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: "Inter"
                    font.pixelSize: Math.round(14.5 * page.textScale)
                    color: page.s.descriptionMuted ? "#8696a0" : "#111b21"
                }
                Text {
                    objectName: "infoMadeBy"
                    visible: text !== ""
                    Layout.fillWidth: true
                    Layout.leftMargin: 18
                    Layout.rightMargin: 18
                    Layout.topMargin: 8
                    Layout.bottomMargin: 4
                    text: page.s.madeBy || ""
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: Math.round(12.5 * page.textScale)
                    color: "#8696a0"
                }
            }

            InfoCard {
                heading: "Media, links and docs"
                textScale: page.textScale
                Text {
                    objectName: "noPhotos"
                    visible: !page.s.photos || page.s.photos.length === 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 18
                    Layout.rightMargin: 18
                    Layout.bottomMargin: 6
                    text: "No photos or documents in this chat yet."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: "Inter"
                    font.pixelSize: Math.round(13.5 * page.textScale)
                    color: "#8696a0"
                }
                GridLayout {
                    id: photoGrid
                    objectName: "infoPhotos"
                    visible: !!page.s.photos && page.s.photos.length > 0
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    Layout.bottomMargin: 6
                    columns: 3
                    columnSpacing: 6
                    rowSpacing: 6
                    // Square tiles from the card's width: neither a tile nor the grid has
                    // a width of its own before the layout gives it one.
                    readonly property real tile: Math.max(0, (cards.width - 28 - 2 * columnSpacing) / 3)
                    Repeater {
                        model: page.s.photos || []
                        delegate: Rectangle {
                            required property string modelData
                            objectName: "infoPhoto"
                            Layout.preferredWidth: photoGrid.tile
                            Layout.preferredHeight: photoGrid.tile
                            radius: 12
                            color: "#e9edef"
                            PhotoBox {
                                objectName: "infoPhotoBox"
                                anchors.fill: parent
                                store: page.store
                                message: st.photoMessage(modelData)
                                cover: true
                                inBubble: true
                                radius: 12
                            }
                            TapHandler { onTapped: st.openPhoto(page, modelData) }
                        }
                    }
                }
            }

            InfoCard {
                visible: !!page.s.savedRow
                textScale: page.textScale
                InfoRow {
                    objectName: "savedNameRow"
                    textScale: page.textScale
                    iconName: "pencil"; tint: "#0b84c6"
                    chevron: false
                    title: page.s.savedTitle || ""
                    subtitle: page.s.savedLine || ""
                    onClicked: st.editSavedName(page)
                }
            }

            InfoCard {
                textScale: page.textScale
                InfoRow {
                    objectName: "muteRow"
                    visible: !!page.s.inList
                    textScale: page.textScale
                    iconName: "belloff"; tint: "#d97706"
                    chevron: false
                    title: "Mute notifications"
                    subtitle: page.s.muteText || ""
                    onClicked: st.mute(page)
                }
                InfoRow {
                    objectName: "encryptionRow"
                    textScale: page.textScale
                    iconName: "lock"; tint: "#008069"
                    tappable: false
                    title: "Encryption"
                    subtitle: "Messages are end-to-end encrypted."
                }
            }

            InfoCard {
                visible: !!page.s.members && page.s.members.length > 0
                heading: (page.s.members ? page.s.members.length : 0) + " members"
                textScale: page.textScale
                Repeater {
                    model: page.s.members || []
                    delegate: RowLayout {
                        required property var modelData
                        objectName: "memberRow"
                        property string name: modelData.name
                        Layout.fillWidth: true
                        Layout.leftMargin: 14
                        Layout.rightMargin: 14
                        Layout.preferredHeight: 60
                        spacing: 14
                        Avatar {
                            size: 40
                            name: modelData.initialsOf
                            personId: modelData.id
                            photo: modelData.photo
                            store: page.store
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1
                            Text {
                                Layout.fillWidth: true
                                text: modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.family: "Inter"
                                font.pixelSize: Math.round(15 * page.textScale)
                                font.weight: Font.Medium
                                color: "#111b21"
                            }
                            Text {
                                visible: text !== ""
                                Layout.fillWidth: true
                                text: modelData.handle
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.family: "Inter"
                                font.pixelSize: Math.round(13 * page.textScale)
                                color: "#667781"
                            }
                        }
                        Rectangle {
                            objectName: "adminBadge"
                            visible: modelData.admin
                            implicitWidth: badge.implicitWidth + 16
                            implicitHeight: 24
                            radius: 8
                            color: "#e7f6f2"
                            border.color: "#b7e0d4"
                            Text {
                                id: badge
                                anchors.centerIn: parent
                                text: "Group admin"
                                textFormat: Text.PlainText
                                font.family: "Inter"
                                font.pixelSize: Math.round(11.5 * page.textScale)
                                font.weight: Font.DemiBold
                                color: "#008069"
                            }
                        }
                    }
                }
            }

            InfoCard {
                textScale: page.textScale
                InfoRow {
                    objectName: "exitRow"
                    visible: !!page.s.canExit
                    textScale: page.textScale
                    iconName: "exit"; tint: "#ea0038"; danger: true; chevron: false
                    title: "Exit group"
                    onClicked: st.exitGroup(page)
                }
                InfoRow {
                    objectName: "blockRow"
                    visible: !!page.s.canBlock
                    textScale: page.textScale
                    iconName: "block"; tint: "#ea0038"; danger: true; chevron: false
                    title: page.s.blocked ? "Unblock" : "Block"
                    onClicked: st.block(page)
                }
                InfoRow {
                    objectName: "reportRow"
                    textScale: page.textScale
                    iconName: "shield"; tint: "#ea0038"; danger: true; chevron: false
                    title: "Report"
                    subtitle: "Tell Quelmo about this chat"
                    onClicked: st.report(page)
                }
            }
        }
    }
}
