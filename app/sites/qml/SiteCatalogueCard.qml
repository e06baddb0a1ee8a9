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
    id: self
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
        color: Qt.rgba(self.accent.r, self.accent.g, self.accent.b, 0.25)
    }
    Rectangle {
        id: shell
        anchors.fill: parent
        radius: 18
        color: "white"
        border.color: self.edge
        clip: true

        SitePhoto {
            objectName: "cardPhoto"
            anchors.fill: parent
            store: self.store
            path: self.info.photo || ""
        }
        Rectangle {
            width: parent.width
            height: 82
            radius: 18
            color: Qt.rgba(self.tint.r, self.tint.g, self.tint.b, 0.85)
        }
        MouseArea {
            anchors.fill: parent
            onClicked: self.tapped()
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 6

            // The top row.
            RowLayout {
                Layout.fillWidth: true
                SiteAudienceTag {
                    b2b: self.info.b2b === true
                    textScale: self.textScale
                }
                Item { Layout.fillWidth: true }
                SiteActivityChip {
                    objectName: "cardActivity"
                    text: self.info.act || ""
                    online: self.info.online === true
                    textScale: self.textScale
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
                    color: self.accent
                    Text {
                        anchors.centerIn: parent
                        text: self.info.initials || "?"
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
                        text: (self.info.provider || "") !== "" ? self.info.provider : "Brovenhal"
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: Math.round(13 * self.textScale)
                        font.weight: Font.DemiBold
                        color: "#0F172A"
                    }
                    Row {
                        width: parent.width
                        spacing: 3
                        clip: true
                        SiteSmallChip {
                            visible: (self.info.done || "") !== ""
                            text: self.info.done || ""
                            ink: self.info.doneGreen ? "#166534" : "#64748B"
                            fill: self.info.doneGreen ? "#DCFCE7" : "#F1F5F9"
                            textScale: self.textScale
                        }
                        SiteSmallChip {
                            visible: (self.info.total || "") !== ""
                            text: self.info.total || ""
                            ink: "#1E3A8A"
                            fill: "#E2E8F0"
                            textScale: self.textScale
                        }
                        Text {
                            visible: (self.info.category || "") !== ""
                            anchors.verticalCenter: parent.verticalCenter
                            leftPadding: 3
                            text: self.info.category || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: Math.round(11 * self.textScale)
                            color: self.dark
                        }
                    }
                }
            }

            // A service's name and price.
            Rectangle {
                visible: self.info.kind !== "group"
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: 12
                color: "white"
                border.color: self.edge
                clip: true
                Column {
                    x: 10
                    y: 8
                    width: parent.width - 20
                    spacing: 4
                    Text {
                        objectName: "cardName"
                        width: parent.width
                        text: self.info.name || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        maximumLineCount: 2
                        font.pixelSize: Math.round(14 * self.textScale)
                        font.weight: Font.DemiBold
                        color: "#0F172A"
                    }
                    Text {
                        objectName: "cardPrice"
                        text: self.info.price || ""
                        textFormat: Text.PlainText
                        font.pixelSize: Math.round((self.info.hasPrice ? 18 : 12) * self.textScale)
                        font.weight: self.info.hasPrice ? Font.Black : Font.Normal
                        color: self.info.hasPrice ? self.dark : "#94A3B8"
                    }
                }
            }

            // A group's first rows.
            Item {
                id: rowsBox
                visible: self.info.kind === "group"
                Layout.fillWidth: true
                Layout.fillHeight: true
                readonly property int shownRows: Math.max(1, Math.min(2, Math.floor((height - 16) / 31)))
                readonly property var rows: self.info.rows || []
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
                            border.color: self.edge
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
                                    font.pixelSize: Math.round(12 * self.textScale)
                                    color: "#0F172A"
                                }
                                Text {
                                    visible: modelData.price !== ""
                                    text: modelData.price
                                    textFormat: Text.PlainText
                                    font.pixelSize: Math.round(12 * self.textScale)
                                    font.weight: Font.Bold
                                    color: self.dark
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "groupMore"
                        visible: rowsBox.rows.length - rowsBox.shownRows > 0
                        text: "+" + (rowsBox.rows.length - rowsBox.shownRows) + " more"
                        textFormat: Text.PlainText
                        font.pixelSize: Math.round(11 * self.textScale)
                        color: "#94A3B8"
                    }
                }
            }

            // The action.
            AbstractButton {
                objectName: "cardButton_" + self.info.entry
                Layout.fillWidth: true
                Layout.preferredHeight: 34
                onClicked: self.tapped()
                background: Rectangle { radius: 10; color: self.accent }
                contentItem: Text {
                    objectName: "cardButtonText"
                    text: (self.info.kind === "group" ? "☰ " : self.info.site ? "🌐 " : "") + (self.info.button || "")
                          + (self.info.kind !== "group" && !self.info.site ? "  →" : "")
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Math.round(13 * self.textScale)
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
                text: (self.info.where || "") !== "" ? "📍 " + self.info.where : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Math.round(11 * self.textScale)
                color: "#64748B"
            }
        }
    }
}
