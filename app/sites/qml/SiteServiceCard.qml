import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// One service of My services: the name, price and sent day, the status pill,
// "View responses" and Delete, the reviewer's note while changes are asked; when
// expanded, the description and the facts, and "Open on the website".
Item {
    id: card
    objectName: "serviceCard_" + (service ? service.id : "")

    property var service
    property QtObject screenState: null
    property real textScale: 1
    readonly property color glow: service ? service.badgeColour : "#d97706"

    implicitHeight: shell.height + 16
    height: implicitHeight

    // The glow: the badge colour, faint, around the card.
    Rectangle {
        anchors.fill: shell
        anchors.margins: -3
        radius: 21
        color: "transparent"
        border.width: 3
        border.color: Qt.rgba(card.glow.r, card.glow.g, card.glow.b, 0.10)
    }
    Rectangle {
        id: shell
        x: 14
        y: 8
        width: card.width - 28
        height: column.implicitHeight + 24
        radius: 18
        color: "#ffffff"
        border.width: 1
        border.color: Qt.rgba(card.glow.r, card.glow.g, card.glow.b, 0.28)

        MouseArea {
            anchors.fill: parent
            onClicked: card.screenState.toggleExpanded(card.service.key)
        }

        Column {
            id: column
            x: 14
            y: 12
            width: parent.width - 28
            spacing: 8

            RowLayout {
                width: parent.width
                spacing: 10
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 3
                    Text {
                        objectName: "serviceName"
                        Layout.fillWidth: true
                        text: card.service.name
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        maximumLineCount: 2
                        font.family: "Inter"
                        font.pixelSize: Math.round(14.5 * card.textScale)
                        font.weight: Font.ExtraBold
                        color: "#111b21"
                    }
                    Text {
                        objectName: "serviceSub"
                        Layout.fillWidth: true
                        text: card.service.sub
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: "Inter"
                        font.pixelSize: Math.round(12.5 * card.textScale)
                        color: "#667781"
                    }
                }
                ColumnLayout {
                    Layout.alignment: Qt.AlignTop | Qt.AlignRight
                    spacing: 8
                    Rectangle {
                        objectName: "servicePill"
                        Layout.alignment: Qt.AlignRight
                        implicitHeight: 24
                        implicitWidth: pillRow.implicitWidth + 18
                        radius: 12
                        color: Qt.rgba(card.glow.r, card.glow.g, card.glow.b, 0.12)
                        Row {
                            id: pillRow
                            anchors.centerIn: parent
                            spacing: 6
                            Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 6; height: 6; radius: 3; color: card.glow }
                            Text {
                                objectName: "servicePillText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: card.service.badge
                                textFormat: Text.PlainText
                                font.family: "Inter"
                                font.pixelSize: 10.5 * card.textScale
                                font.weight: Font.ExtraBold
                                color: card.glow
                            }
                        }
                    }
                    Row {
                        Layout.alignment: Qt.AlignRight
                        spacing: 8
                        AbstractButton {
                            id: view
                            objectName: "viewResponses"
                            height: 30
                            width: viewRow.implicitWidth + 20
                            background: Rectangle { radius: 15; color: view.down ? "#006b58" : "#008069" }
                            contentItem: Item {
                                Row {
                                    id: viewRow
                                    anchors.centerIn: parent
                                    spacing: 5
                                    SiteGlyph { anchors.verticalCenter: parent.verticalCenter; name: "inbox"; size: 15; color: "#ffffff" }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: "View responses"
                                        textFormat: Text.PlainText
                                        font.family: "Inter"
                                        font.pixelSize: Math.round(12.5 * card.textScale)
                                        font.weight: Font.DemiBold
                                        color: "#ffffff"
                                    }
                                }
                            }
                            onClicked: card.screenState.viewResponses(card.service.id, card.service.name)
                        }
                        AbstractButton {
                            id: del
                            objectName: "deleteService"
                            width: 30
                            height: 30
                            hoverEnabled: true
                            HoverTip { text: "Delete" }
                            background: Rectangle { radius: 15; color: del.down ? "#1aea0038" : "transparent"; border.width: 1; border.color: "#ea0038" }
                            contentItem: Item { Icon { anchors.centerIn: parent; name: "bin"; size: 16; color: "#ea0038" } }
                            onClicked: card.screenState.deleteService(card.service.id)
                        }
                    }
                }
                SiteGlyph {
                    Layout.alignment: Qt.AlignTop
                    name: card.service.expanded ? "chevup" : "chevdown"
                    size: 18
                    color: "#8696a0"
                }
            }
            Text {
                objectName: "serviceNote"
                visible: card.service.note !== ""
                width: parent.width
                text: "Note: " + card.service.note
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font.family: "Inter"
                font.pixelSize: Math.round(12.5 * card.textScale)
                font.weight: Font.DemiBold
                color: "#dc2626"
            }
            // ---- the details
            Column {
                objectName: "serviceDetails"
                visible: card.service.expanded
                width: parent.width
                spacing: 4
                Text {
                    objectName: "serviceDescription"
                    visible: card.service.description !== ""
                    width: parent.width
                    bottomPadding: 4
                    text: card.service.expanded ? card.service.description : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 6
                    lineHeight: 1.3
                    font.family: "Inter"
                    font.pixelSize: Math.round(13 * card.textScale)
                    color: "#3b4a54"
                }
                Repeater {
                    model: card.service.expanded ? card.service.facts : []
                    delegate: Row {
                        required property var modelData
                        objectName: "serviceFact"
                        width: parent.width
                        topPadding: 4
                        Text {
                            width: 110
                            text: modelData.label
                            textFormat: Text.PlainText
                            font.family: "Inter"
                            font.pixelSize: Math.round(12.5 * card.textScale)
                            color: "#667781"
                        }
                        Text {
                            width: parent.width - 110
                            text: modelData.value
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: "Inter"
                            font.pixelSize: Math.round(13 * card.textScale)
                            font.weight: Font.DemiBold
                            color: "#111b21"
                        }
                    }
                }
                SiteLinkButton {
                    objectName: "serviceOpen"
                    visible: card.service.page !== ""
                    text: "Open on the website"
                    textScale: card.textScale
                    onClicked: card.screenState.openLink(card.service.page)
                }
            }
        }
    }
}
