import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The profile tab: the user's photo, name and category, the account rows, the
// way to starred messages, text size, settings and the backup PIN, and sign-out
// and account deletion. Everything shown comes from the store.
Page {
    id: page
    objectName: "profileScreen"

    required property QtObject store
    property QtObject navigator: null
    property real textScale: 1

    font.family: "Inter"
    font.pixelSize: Math.round(14 * textScale)
    background: GlowBackground {}

    ProfileScreenState {
        id: st
        store: page.store
        navigator: page.navigator
    }

    header: Item {
        implicitHeight: 60
        Text {
            anchors.verticalCenter: parent.verticalCenter
            x: 20
            text: "Profile"
            textFormat: Text.PlainText
            font.family: "Poppins"
            font.pixelSize: Math.round(22 * page.textScale)
            font.weight: Font.Bold
            color: "#111b21"
        }
    }

    Flickable {
        id: flick
        objectName: "profileList"
        anchors.fill: parent
        contentHeight: cards.implicitHeight + 110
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
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    Layout.bottomMargin: 12
                    spacing: 10
                    Item {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 128
                        implicitHeight: 128
                        BrandRing { anchors.fill: parent }
                        Avatar {
                            objectName: "profileAvatar"
                            anchors.centerIn: parent
                            size: 116
                            name: st.title === "Add your name" ? "" : st.title
                            personId: st.userId
                            photo: st.photo
                            store: page.store
                        }
                        RoundButton {
                            objectName: "photoButton"
                            width: 38
                            height: 38
                            x: parent.width - width - 2
                            y: parent.height - height - 2
                            background: Rectangle { radius: 19; color: "#008069"; border.width: 3; border.color: "#ffffff" }
                            contentItem: Item {
                                Icon { anchors.centerIn: parent; visible: !st.photoBusy; name: "camera"; size: 18; color: "#ffffff" }
                                Spinner { objectName: "photoSpinner"; anchors.centerIn: parent; visible: st.photoBusy; running: st.photoBusy; width: 18; height: 18; color: "#ffffff" }
                            }
                            onClicked: st.photoMenu(page)
                        }
                    }
                    MouseArea {
                        objectName: "nameEdit"
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: nameRow.implicitWidth
                        implicitHeight: nameRow.implicitHeight
                        cursorShape: Qt.PointingHandCursor
                        onClicked: st.editName(page)
                        Row {
                            id: nameRow
                            spacing: 8
                            Text {
                                objectName: "profileTitle"
                                text: st.title
                                textFormat: Text.PlainText
                                font.family: "Poppins"
                                font.pixelSize: Math.round(22 * page.textScale)
                                font.weight: Font.DemiBold
                                color: "#111b21"
                            }
                            Icon { anchors.verticalCenter: parent.verticalCenter; name: "pencil"; size: 18; color: "#008069" }
                        }
                    }
                    Rectangle {
                        objectName: "categoryChip"
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: chipRow.implicitWidth + 24
                        implicitHeight: 32
                        radius: 16
                        color: st.category !== "" ? "#e7f6f2" : "#f0f2f5"
                        border.width: 1
                        border.color: st.category !== "" ? "#b7e0d4" : "#d1d7db"
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 6
                            Icon { anchors.verticalCenter: parent.verticalCenter; name: st.category !== "" ? "work" : "add"; size: 16; color: "#008069" }
                            Text {
                                objectName: "categoryText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: st.category !== "" ? st.category : "Add your category"
                                textFormat: Text.PlainText
                                font.family: "Inter"
                                font.pixelSize: Math.round(13.5 * page.textScale)
                                font.weight: Font.Medium
                                color: "#1f6f5c"
                            }
                        }
                        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: st.editCategory(page) }
                    }
                }
            }

            InfoCard {
                heading: "Account"
                textScale: page.textScale
                InfoRow {
                    objectName: "usernameRow"
                    textScale: page.textScale
                    iconName: "at"; tint: "#0b84c6"
                    title: "Username"
                    subtitle: st.usernameLine
                    onClicked: st.editUsername(page)
                }
                InfoRow {
                    objectName: "emailRow"
                    visible: st.email !== ""
                    textScale: page.textScale
                    iconName: "mail"; tint: "#c2410c"
                    title: "Email"
                    subtitle: st.email
                    tappable: false
                }
                InfoRow {
                    objectName: "phoneRow"
                    textScale: page.textScale
                    iconName: "phone"; tint: "#00a884"
                    title: "Mobile number"
                    subtitle: st.phoneLine
                    onClicked: st.openPhone(page)
                }
            }

            InfoCard {
                textScale: page.textScale
                InfoRow {
                    objectName: "starredRow"
                    textScale: page.textScale
                    iconName: "star"; tint: "#d97706"
                    title: "Starred messages"
                    onClicked: st.openStarred(page)
                }
                InfoRow {
                    objectName: "fontSizeRow"
                    textScale: page.textScale
                    iconName: "textsize"; tint: "#8b5cf6"
                    title: "Font size"
                    onClicked: st.fontSize(page)
                }
                InfoRow {
                    objectName: "settingsRow"
                    textScale: page.textScale
                    iconName: "settings"; tint: "#54656f"
                    title: "Settings"
                    subtitle: "Brovenhal, where you are logged in, read receipts, privacy"
                    onClicked: st.openSettings(page)
                }
                InfoRow {
                    objectName: "backupPinRow"
                    visible: st.needsPin
                    textScale: page.textScale
                    iconName: "key"; tint: "#008069"
                    title: "Enter backup PIN"
                    onClicked: st.backupPin(page)
                }
            }

            InfoCard {
                textScale: page.textScale
                InfoRow {
                    objectName: "signOutRow"
                    textScale: page.textScale
                    iconName: "signout"; tint: "#ea0038"; danger: true
                    title: "Sign out"
                    onClicked: st.signOut(page)
                }
                InfoRow {
                    objectName: "deleteAccountRow"
                    textScale: page.textScale
                    iconName: "bin"; tint: "#ea0038"; danger: true
                    title: "Delete account"
                    subtitle: "Your Quelmo account, profile and posts"
                    onClicked: st.deleteAccount(page)
                }
            }
        }
    }
}
