import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// One row of the Rar Uri box: an order's deal (badge, dates, reminder buttons on
// the receive side, the website's orders page) or an own entry (overdue border,
// contact line, facts and, for a customer who owes something, Ilsena's reminder
// strip with the send buttons).
Item {
    id: card
    objectName: "khataRow_" + (row ? row.key : "")

    property var row
    property QtObject screenState: null
    property real textScale: 1
    readonly property bool own: row && row.kind === "own"
    // An own entry's send buttons: labelled on a wide window, round on a narrow one.
    readonly property bool wide: (Window.width > 0 ? Window.width : card.width) >= 480

    implicitHeight: shell.height + 12
    height: implicitHeight

    // The two reminder buttons: labelled pills, or round buttons on a narrow window.
    component Pill: AbstractButton {
        id: pill
        property color fill
        property string glyph
        implicitHeight: 28
        implicitWidth: pillRow.implicitWidth + 20
        background: Rectangle { radius: 14; color: pill.down ? Qt.darker(pill.fill, 1.15) : pill.fill }
        contentItem: Item {
            Row {
                id: pillRow
                anchors.centerIn: parent
                spacing: 5
                SiteGlyph { anchors.verticalCenter: parent.verticalCenter; name: pill.glyph; size: 14; stroke: 2; color: "#ffffff" }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: pill.text
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: Math.round(12 * card.textScale)
                    font.weight: Font.Bold
                    color: "#ffffff"
                }
            }
        }
    }
    component Round: AbstractButton {
        id: round
        property color fill
        property string glyph
        property string tip
        implicitWidth: 34
        implicitHeight: 34
        hoverEnabled: true
        background: Rectangle { radius: 17; color: round.down ? Qt.darker(round.fill, 1.15) : round.fill }
        contentItem: Item {
            SiteGlyph { anchors.centerIn: parent; name: round.glyph; size: 17; stroke: 2; color: "#ffffff" }
        }
        HoverTip { text: round.tip }
    }
    component SendButtons: Row {
        id: sendRow
        property var whatsApp
        property var quelmo
        // Round buttons instead of the labelled ones (an own entry's, on a narrow window).
        property bool roundButtons: false
        spacing: 8
        Pill { objectName: "khataWhatsApp"; visible: !sendRow.roundButtons; text: "WhatsApp"; glyph: "chat"; fill: "#25D366"; onClicked: sendRow.whatsApp() }
        Pill { objectName: "khataQuelmo"; visible: !sendRow.roundButtons; text: "Quelmo"; glyph: "forum"; fill: "#00A884"; onClicked: sendRow.quelmo() }
        Round { objectName: "khataWhatsApp"; visible: sendRow.roundButtons; glyph: "chat"; fill: "#25D366"; tip: "WhatsApp"; onClicked: sendRow.whatsApp() }
        Round { objectName: "khataQuelmo"; visible: sendRow.roundButtons; glyph: "forum"; fill: "#00A884"; tip: "Quelmo"; onClicked: sendRow.quelmo() }
    }
    component Chip: AbstractButton {
        id: chip
        property bool selected: false
        implicitHeight: 26
        implicitWidth: chipText.implicitWidth + 22
        background: Rectangle {
            radius: 13
            color: chip.selected ? "#7C3AED" : "#ffffff"
            border.width: 1
            border.color: chip.selected ? "#7C3AED" : "#C4B5FD"
        }
        contentItem: Text {
            id: chipText
            text: chip.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: "Inter"
            font.pixelSize: Math.round(12 * card.textScale)
            font.weight: Font.DemiBold
            color: chip.selected ? "#ffffff" : "#6D28D9"
        }
    }

    Rectangle {
        id: shell
        x: 14
        y: 6
        width: card.width - 28
        height: column.implicitHeight + 24
        radius: 16
        color: "#ffffff"
        border.width: 1.5
        border.color: card.row ? Qt.rgba(card.row.border.r, card.row.border.g, card.row.border.b, 0.45) : "transparent"

        Column {
            id: column
            x: 14
            y: 12
            width: parent.width - 28
            spacing: 6

            RowLayout {
                width: parent.width
                spacing: 10
                Text {
                    objectName: "khataRowTitle"
                    Layout.fillWidth: true
                    text: card.row ? card.row.title : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: "Inter"
                    font.pixelSize: Math.round(14.5 * card.textScale)
                    font.weight: Font.ExtraBold
                    color: "#111b21"
                }
                Text {
                    objectName: "khataRowAmount"
                    visible: text !== ""
                    text: card.row ? card.row.amount : ""
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: Math.round(15 * card.textScale)
                    font.weight: Font.ExtraBold
                    color: card.row ? card.row.colour : "#111b21"
                }
            }
            RowLayout {
                width: parent.width
                spacing: 10
                Text {
                    objectName: "khataRowWho"
                    Layout.fillWidth: true
                    text: card.row ? card.row.who : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: "Inter"
                    font.pixelSize: Math.round(12.5 * card.textScale)
                    color: "#54656f"
                }
                SiteBadge {
                    objectName: "khataRowBadge"
                    text: card.row ? card.row.badge : ""
                    tint: card.row ? card.row.colour : "#10b981"
                    textScale: card.textScale
                }
            }
            Text {
                objectName: "khataRowFacts"
                visible: text !== ""
                width: parent.width
                text: card.row ? card.row.facts : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "Inter"
                font.pixelSize: Math.round((card.row && card.row.factsRed ? 12.5 : 12) * card.textScale)
                font.weight: card.row && card.row.factsRed ? Font.Bold : Font.Normal
                color: card.row && card.row.factsRed ? "#DC2626" : "#8696a0"
            }

            // A pending deal to receive: remind the customer.
            Item {
                visible: card.row && card.row.send
                width: parent.width
                height: dealSend.implicitHeight + 6
                SendButtons {
                    id: dealSend
                    objectName: "khataDealSend"
                    anchors.right: parent.right
                    y: 6
                    whatsApp: function() { card.screenState.dueWhatsApp(card.row.id) }
                    quelmo: function() { card.screenState.dueQuelmo(card.row.id) }
                }
            }
            SiteLinkButton {
                objectName: "khataRowSite"
                visible: card.row && card.row.site !== ""
                text: card.row ? card.row.siteLabel : ""
                textScale: card.textScale
                onClicked: card.screenState.openLink(card.row.site)
            }

            // A customer who still owes: Ilsena's reminders and the send buttons.
            RowLayout {
                visible: card.row && card.row.strip
                width: parent.width
                spacing: 10
                Rectangle {
                    objectName: "khataStrip"
                    Layout.fillWidth: true
                    implicitHeight: strip.implicitHeight + 12
                    radius: 12
                    color: "#F5F3FF"
                    RowLayout {
                        id: strip
                        x: 10
                        y: 6
                        width: parent.width - 20
                        spacing: 6
                        Text {
                            text: "✨ Ilsena"
                            textFormat: Text.PlainText
                            font.family: "Inter"
                            font.pixelSize: Math.round(12 * card.textScale)
                            font.weight: Font.Bold
                            color: "#6D28D9"
                        }
                        Chip {
                            objectName: "khataChipOff"
                            text: "Off"
                            selected: card.row && card.row.every === 0
                            onClicked: card.screenState.setAuto(card.row.id, 0)
                        }
                        Chip {
                            objectName: "khataChipDaily"
                            text: "Daily"
                            selected: card.row && card.row.every > 0
                            onClicked: card.screenState.setAuto(card.row.id, 1)
                        }
                        AbstractButton {
                            id: nowButton
                            objectName: "khataSendNow"
                            visible: card.row && card.row.sendNow
                            enabled: card.row && !card.row.sending
                            text: card.row && card.row.sending ? "Sending…" : "Send now"
                            implicitHeight: 26
                            implicitWidth: nowText.implicitWidth + 16
                            background: Rectangle { radius: 13; color: nowButton.down ? "#EDE9FE" : "transparent" }
                            contentItem: Text {
                                id: nowText
                                text: nowButton.text
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                font.family: "Inter"
                                font.pixelSize: Math.round(12 * card.textScale)
                                font.weight: Font.Bold
                                color: nowButton.enabled ? "#6D28D9" : "#A1A1AA"
                            }
                            onClicked: card.screenState.ilsenaNow(card.row.id)
                        }
                        Text {
                            objectName: "khataStatus"
                            visible: card.row && !card.row.sendNow
                            Layout.fillWidth: true
                            text: card.row ? card.row.status : ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font.family: "Inter"
                            font.pixelSize: Math.round(11.5 * card.textScale)
                            color: "#6B7280"
                        }
                        Item { Layout.fillWidth: true; visible: card.row && card.row.sendNow }
                    }
                }
                SendButtons {
                    objectName: "khataOwnSend"
                    roundButtons: !card.wide
                    whatsApp: function() { card.screenState.ownWhatsApp(card.row.id) }
                    quelmo: function() { card.screenState.ownQuelmo(card.row.id) }
                }
            }
        }
    }
}
