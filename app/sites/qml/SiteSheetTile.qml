import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Quelmo

// One service of a group, drawn like a small official paper: a gradient from the
// tint, a double frame, a folded corner, seals and an emblem by its class, its
// number, name, description and price (or "Website"), and an arrow.
Item {
    id: tileItem
    objectName: "groupTile_" + tile.number

    property var tile: ({})
    property real textScale: 1
    signal tapped()

    readonly property color accent: tile.accent || "#E8590C"
    readonly property color dark: tile.dark || "#9A3A00"
    readonly property color tint: tile.tint || "#FFF0E3"
    readonly property color edge: tile.edge || "#F8CFAE"
    readonly property string cls: tile.cls || "plain"
    function faded(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    RectangularGlow {
        anchors.fill: paper
        glowRadius: 6
        spread: 0.1
        cornerRadius: 4 + glowRadius
        color: tileItem.faded(tileItem.accent, 0.3)
    }
    Rectangle {
        id: paper
        anchors.fill: parent
        radius: 4
        border.color: tileItem.edge
        gradient: Gradient {
            GradientStop { position: 0; color: tileItem.tint }
            GradientStop {
                position: 1
                color: Qt.rgba(tileItem.tint.r + (tileItem.edge.r - tileItem.tint.r) * 0.55,
                               tileItem.tint.g + (tileItem.edge.g - tileItem.tint.g) * 0.55,
                               tileItem.tint.b + (tileItem.edge.b - tileItem.tint.b) * 0.55, 1)
            }
        }
        // The double frame.
        Rectangle {
            anchors.fill: parent
            anchors.margins: 5
            color: "transparent"
            border.width: 1.4
            border.color: tileItem.faded(tileItem.accent, 0.45)
            Rectangle {
                anchors.fill: parent
                anchors.margins: 3
                color: "transparent"
                border.width: 1
                border.color: tileItem.faded(tileItem.accent, 0.25)
            }
        }
        FoldPainter {
            objectName: "tileFold"
            anchors.top: parent.top
            anchors.right: parent.right
            width: 26
            height: 26
            colour: tileItem.edge
        }
        Text {
            objectName: "tileSeal"
            visible: tileItem.cls === "certificate"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12 - height / 2 + 11
            text: "✺"
            textFormat: Text.PlainText
            font.pixelSize: 22
            color: tileItem.faded(tileItem.accent, 0.75)
        }
        Text {
            objectName: "tileEmblem"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 30
            text: tileItem.cls === "certificate" ? "🏛" : tileItem.cls === "identity" ? "🪪" : "📄"
            textFormat: Text.PlainText
            font.pixelSize: 60
            opacity: 0.32
        }
        Text {
            x: 14
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 14
            text: "▦"
            textFormat: Text.PlainText
            font.pixelSize: 26
            color: Qt.rgba(0.06, 0.09, 0.16, 0.7)
        }
        Text {
            objectName: "tileVerified"
            visible: tileItem.cls !== "plain"
            anchors.right: parent.right
            anchors.rightMargin: 48
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            text: "✔"
            textFormat: Text.PlainText
            font.pixelSize: 22
            color: tileItem.faded(tileItem.accent, 0.8)
        }

        Column {
            x: 14
            y: 14
            width: parent.width - 26
            spacing: 6
            Rectangle {
                width: 24
                height: 24
                radius: 6
                color: tileItem.accent
                Text {
                    anchors.centerIn: parent
                    text: tileItem.tile.number || ""
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    color: "white"
                }
            }
            Text {
                objectName: "tileName"
                width: parent.width - 20
                text: tileItem.tile.name || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font.pixelSize: Math.round(15 * tileItem.textScale)
                font.weight: Font.Bold
                color: "#0F172A"
            }
            Text {
                visible: (tileItem.tile.description || "") !== ""
                width: parent.width
                text: tileItem.tile.description || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 4
                font.pixelSize: Math.round(12 * tileItem.textScale)
                color: "#334155"
            }
            Rectangle {
                visible: (tileItem.tile.pill || "") !== ""
                implicitWidth: pillText.implicitWidth + 14
                implicitHeight: pillText.implicitHeight + 6
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.9)
                border.color: tileItem.edge
                Text {
                    id: pillText
                    objectName: "tilePill"
                    anchors.centerIn: parent
                    text: tileItem.tile.pill || ""
                    textFormat: Text.PlainText
                    font.pixelSize: Math.round(12 * tileItem.textScale)
                    font.weight: Font.Bold
                    color: tileItem.dark
                }
            }
        }
        Rectangle {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 12
            width: 34
            height: 34
            radius: 17
            color: tileItem.accent
            Text {
                anchors.centerIn: parent
                text: "→"
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.Bold
                color: "white"
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: tileItem.tapped()
        }
    }
}
