import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The settings page: the maker-account section, read receipts, blocked contacts, the backup PIN when one is
// needed, and the privacy note. It follows the store.
Page {
    id: page
    objectName: "settingsScreen"

    required property QtObject store
    property real textScale: 1

    font.family: "Inter"
    font.pixelSize: Math.round(14 * textScale)
    background: GlowBackground {}

    SettingsScreenState {
        id: st
        store: page.store
    }

    header: PageTitleBar {
        title: "Settings"
        textScale: page.textScale
        onClosed: if (page.StackView.view) page.StackView.view.pop()
    }

    component Heading: Text {
        Layout.fillWidth: true
        Layout.leftMargin: 18
        Layout.topMargin: 8
        textFormat: Text.PlainText
        font.family: "Inter"
        font.pixelSize: Math.round(13.5 * page.textScale)
        font.weight: Font.DemiBold
        color: "#008069"
    }

    Flickable {
        id: flick
        objectName: "settingsList"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: Math.max(14, (parent.width - width) / 2)
            width: Math.min(flick.width - 28, 640)
            y: 6
            spacing: 10

            // How the account works with the maker's platform.
            InfoCard {
                textScale: page.textScale
                BrovenhalSettings {
                    Layout.fillWidth: true
                    Layout.leftMargin: 18
                    Layout.rightMargin: 14
                    Layout.bottomMargin: 8
                    store: page.store
                }
            }

            Heading { text: "Chats" }
            InfoCard {
                textScale: page.textScale
                ItemDelegate {
                    id: receiptsRow
                    objectName: "receiptsRow"
                    Layout.fillWidth: true
                    leftPadding: 18
                    rightPadding: 14
                    topPadding: 8
                    bottomPadding: 8
                    background: null
                    onClicked: st.setReceipts(page, !st.receipts)
                    contentItem: RowLayout {
                        spacing: 12
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 3
                            Text {
                                text: "Read receipts"
                                textFormat: Text.PlainText
                                font.family: "Inter"
                                font.pixelSize: Math.round(15.5 * page.textScale)
                                font.weight: Font.Medium
                                color: "#111b21"
                            }
                            Text {
                                Layout.fillWidth: true
                                text: "When this is off, people do not see the blue ticks when you read their messages -- and you do not see theirs. Groups always show them."
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.family: "Inter"
                                font.pixelSize: Math.round(13 * page.textScale)
                                color: "#667781"
                            }
                        }
                        Switch {
                            id: receiptsSwitch
                            objectName: "receiptsSwitch"
                            // Shows the store's flag only: it moves once the service has answered.
                            checked: st.receipts
                            onToggled: { const on = checked; checked = Qt.binding(function() { return st.receipts }); st.setReceipts(page, on) }
                        }
                    }
                }
            }

            Heading { text: "Blocked contacts"; visible: st.blockedRows.length > 0; objectName: "blockedHeading" }
            InfoCard {
                visible: st.blockedRows.length > 0
                textScale: page.textScale
                Repeater {
                    model: st.blockedRows
                    delegate: RowLayout {
                        required property var modelData
                        objectName: "blockedRow"
                        property string label: modelData.label
                        Layout.fillWidth: true
                        Layout.leftMargin: 14
                        Layout.rightMargin: 8
                        Layout.preferredHeight: 56
                        spacing: 14
                        Avatar { size: 38; name: modelData.label.indexOf("ID ") === 0 ? "" : modelData.label; personId: modelData.id; store: page.store }
                        Text {
                            Layout.fillWidth: true
                            text: modelData.label
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: "Inter"
                            font.pixelSize: Math.round(15 * page.textScale)
                            font.weight: Font.Medium
                            color: "#111b21"
                        }
                        TextAction {
                            objectName: "unblockButton"
                            textScale: page.textScale
                            text: "Unblock"
                            onClicked: st.unblock(page, modelData.id)
                        }
                    }
                }
            }

            Heading { text: "Chat backup"; visible: st.needsPin; objectName: "backupHeading" }
            InfoCard {
                visible: st.needsPin
                textScale: page.textScale
                InfoRow {
                    objectName: "backupPinRow"
                    textScale: page.textScale
                    iconName: "key"
                    title: "Enter backup PIN"
                    subtitle: "To read your older messages on this phone."
                    onClicked: st.askPin(page)
                }
            }

            Heading { text: "Privacy" }
            InfoCard {
                textScale: page.textScale
                Text {
                    objectName: "privacyText"
                    Layout.fillWidth: true
                    Layout.leftMargin: 18
                    Layout.rightMargin: 18
                    Layout.topMargin: 6
                    Layout.bottomMargin: 6
                    text: "Messages, photos and voice messages are end-to-end encrypted: they are locked on your phone and opened only on the phones of the people in the chat. Photos, voice messages and files are checked for viruses by the service before they are locked."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeight: 1.2
                    font.family: "Inter"
                    font.pixelSize: Math.round(13.5 * page.textScale)
                    color: "#667781"
                }
            }
        }
    }
}
