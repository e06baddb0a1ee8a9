import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Quelmo

// One card of the catalogue grid, fixed in size: the audience tag and activity
// chip, the provider's head, then for a service its name and price, for a group
// the first rows and how many more; the action button and the place line. The
// provider's photo lies faintly behind it. The whole card is one tap target.
Item {
    id: card
    objectName: "catalogueCard_" + (info.kind === "group" ? "group_" : "") + info.entry

    property var card: ({})
    readonly property var info: card
    property QtObject store: null
    property real textScale: 1
    signal tapped()

    readonly property color accent: info.accent || "#E8590C"
    readonly property color dark: info.dark || "#9A3A00"
    readonly property color tint: info.tint || "#FFF0E3"
    readonly property color edge: info.edge || "#F8CFAE"

    RectangularGlow {
        anchors.fill: shell
        glowRadius: 4
        spread: 0.05
        cornerRadius: shell.radius + glowRadius
        color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.25)
    }
    Rectangle {
        id: shell
        anchors.fill: parent
        radius: 18
        color: "white"
        border.color: card.edge
        clip: true

        SitePhoto {
            objectName: "cardPhoto"
            anchors.fill: parent
            store: card.store
            path: card.info.photo || ""
        }
        Rectangle {
            width: parent.width
            height: 82
            radius: 18
            color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.85)
        }
        MouseArea {
            anchors.fill: parent
            onClicked: card.tapped()
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 6

            // The top row.
            RowLayout {
                Layout.fillWidth: true
                SiteAudienceTag {
                    b2b: card.info.b2b === true
                    textScale: card.textScale
                }
                Item { Layout.fillWidth: true }
                SiteActivityChip {
                    objectName: "cardActivity"
                    text: card.info.act || ""
                    online: card.info.online === true
                    textScale: card.textScale
                }
            }

            // The head.
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Rectangle {
                    Layout.preferredWidth: 36
                    Layout.preferredHeight: 36
                    radius: 8
                    color: card.accent
                    Text {
                        anchors.centerIn: parent
                        text: card.info.initials || "?"
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.weight: Font.Bold
                        color: "white"
                    }
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "cardProvider"
                        width: parent.width
                        text: (card.info.provider || "") !== "" ? card.info.provider : "Brovenhal"
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: Math.round(13 * card.textScale)
                        font.weight: Font.DemiBold
                        color: "#0F172A"
                    }
                    Row {
                        width: parent.width
                        spacing: 3
                        clip: true
                        SiteSmallChip {
                            visible: (card.info.done || "") !== ""
                            text: card.info.done || ""
                            ink: card.info.doneGreen ? "#166534" : "#64748B"
                            fill: card.info.doneGreen ? "#DCFCE7" : "#F1F5F9"
                            textScale: card.textScale
                        }
                        SiteSmallChip {
                            visible: (card.info.total || "") !== ""
                            text: card.info.total || ""
                            ink: "#1E3A8A"
                            fill: "#E2E8F0"
                            textScale: card.textScale
                        }
                        Text {
                            visible: (card.info.category || "") !== ""
                            anchors.verticalCenter: parent.verticalCenter
                            leftPadding: 3
                            text: card.info.category || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: Math.round(11 * card.textScale)
                            color: card.dark
                        }
                    }
                }
            }

            // A service's name and price.
            Rectangle {
                visible: card.info.kind !== "group"
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: 12
                color: "white"
                border.color: card.edge
                clip: true
                Column {
                    x: 10
                    y: 8
                    width: parent.width - 20
                    spacing: 4
                    Text {
                        objectName: "cardName"
                        width: parent.width
                        text: card.info.name || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        maximumLineCount: 2
                        font.pixelSize: Math.round(14 * card.textScale)
                        font.weight: Font.DemiBold
                        color: "#0F172A"
                    }
                    Text {
                        objectName: "cardPrice"
                        text: card.info.price || ""
                        textFormat: Text.PlainText
                        font.pixelSize: Math.round((card.info.hasPrice ? 18 : 12) * card.textScale)
                        font.weight: card.info.hasPrice ? Font.Black : Font.Normal
                        color: card.info.hasPrice ? card.dark : "#94A3B8"
                    }
                }
            }

            // A group's first rows.
            Item {
                id: rowsBox
                visible: card.info.kind === "group"
                Layout.fillWidth: true
                Layout.fillHeight: true
                readonly property int shownRows: Math.max(1, Math.min(2, Math.floor((height - 16) / 31)))
                readonly property var rows: card.info.rows || []
                clip: true
                Column {
                    width: parent.width
                    spacing: 4
                    Repeater {
                        model: rowsBox.rows.slice(0, rowsBox.shownRows)
                        Rectangle {
                            required property var modelData
                            width: rowsBox.width
                            height: 27
                            radius: 8
                            color: "white"
                            border.color: card.edge
                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 8
                                anchors.rightMargin: 8
                                Text {
                                    objectName: "groupRow"
                                    Layout.fillWidth: true
                                    text: modelData.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.pixelSize: Math.round(12 * card.textScale)
                                    color: "#0F172A"
                                }
                                Text {
                                    visible: modelData.price !== ""
                                    text: modelData.price
                                    textFormat: Text.PlainText
                                    font.pixelSize: Math.round(12 * card.textScale)
                                    font.weight: Font.Bold
                                    color: card.dark
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "groupMore"
                        visible: rowsBox.rows.length - rowsBox.shownRows > 0
                        text: "+" + (rowsBox.rows.length - rowsBox.shownRows) + " more"
                        textFormat: Text.PlainText
                        font.pixelSize: Math.round(11 * card.textScale)
                        color: "#94A3B8"
                    }
                }
            }

            // The action.
            AbstractButton {
                objectName: "cardButton_" + card.info.entry
                Layout.fillWidth: true
                Layout.preferredHeight: 34
                onClicked: card.tapped()
                background: Rectangle { radius: 10; color: card.accent }
                contentItem: Text {
                    objectName: "cardButtonText"
                    text: (card.info.kind === "group" ? "☰ " : card.info.site ? "🌐 " : "") + (card.info.button || "")
                          + (card.info.kind !== "group" && !card.info.site ? "  →" : "")
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Math.round(13 * card.textScale)
                    font.weight: Font.DemiBold
                    color: "white"
                }
            }

            // The place.
            Text {
                objectName: "cardWhere"
                Layout.fillWidth: true
                Layout.preferredHeight: 15
                horizontalAlignment: Text.AlignHCenter
                text: (card.info.where || "") !== "" ? "📍 " + card.info.where : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Math.round(11 * card.textScale)
                color: "#64748B"
            }
        }
    }
}
