import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Quelmo

// The group dialog: the provider of a group card's services over a grid of tiles
// drawn like small official papers, coloured by what each service is. A tile's
// tap runs the card action; the dialog stays open behind the form assistant.
Popup {
    id: dialog
    objectName: "groupDialog"

    property QtObject catalogue: null
    property QtObject store: null
    property Item context: null
    property real textScale: 1
    property var head: ({})
    property var grid: ({})

    parent: T.Overlay.overlay
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: Math.min(1040, (parent ? parent.width : 800) - 24)
    height: Math.min((parent ? parent.height : 600) * 0.88, (parent ? parent.height : 600) - 48)
    x: ((parent ? parent.width : 800) - width) / 2
    y: ((parent ? parent.height : 600) - height) / 2

    readonly property color accent: head.accent || "#E8590C"
    readonly property color dark: head.dark || "#9A3A00"
    readonly property color tint: head.tint || "#FFF0E3"
    readonly property color edge: head.edge || "#F8CFAE"

    function show(entry, palette) {
        head = catalogue.group(entry, palette)
        if (!head || head.count === undefined) return
        open()
        grid = catalogue.tiles(body.width)
    }

    T.Overlay.modal: Rectangle { color: "#8C0F172A" }

    background: Rectangle {
        radius: 22
        color: "white"
        border.color: dialog.accent
        border.width: 2
    }

    contentItem: ColumnLayout {
        spacing: 0

        // The header.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 14
            spacing: 12
            Rectangle {
                Layout.preferredWidth: 50
                Layout.preferredHeight: 50
                Layout.alignment: Qt.AlignTop
                radius: 14
                color: dialog.accent
                Text {
                    anchors.centerIn: parent
                    text: dialog.head.initials || "?"
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    color: "white"
                }
            }
            Column {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    objectName: "groupProvider"
                    width: parent.width
                    text: dialog.head.providerName || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: "Poppins"
                    font.pixelSize: Math.round(16 * dialog.textScale)
                    font.weight: Font.Bold
                    color: "#0F172A"
                }
                Flow {
                    width: parent.width
                    spacing: 4
                    SiteSmallChip {
                        visible: (dialog.head.done || "") !== ""
                        text: dialog.head.done || ""
                        ink: dialog.head.doneGreen ? "#166534" : "#64748B"
                        fill: dialog.head.doneGreen ? "#DCFCE7" : "#F1F5F9"
                        textScale: dialog.textScale
                    }
                    SiteSmallChip {
                        visible: (dialog.head.total || "") !== ""
                        text: dialog.head.total || ""
                        ink: "#1E3A8A"
                        fill: "#E2E8F0"
                        textScale: dialog.textScale
                    }
                    SiteActivityChip {
                        text: dialog.head.act || ""
                        online: dialog.head.online === true
                        textScale: dialog.textScale
                    }
                }
                Text {
                    visible: (dialog.head.where || "") !== ""
                    width: parent.width
                    text: "📍 " + (dialog.head.where || "")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Math.round(12 * dialog.textScale)
                    color: "#64748B"
                }
            }
            Rectangle {
                Layout.alignment: Qt.AlignTop
                implicitWidth: countText.implicitWidth + 16
                implicitHeight: countText.implicitHeight + 8
                radius: height / 2
                color: dialog.tint
                border.color: dialog.edge
                Text {
                    id: countText
                    objectName: "groupCount"
                    anchors.centerIn: parent
                    text: dialog.head.count || ""
                    textFormat: Text.PlainText
                    font.pixelSize: Math.round(12 * dialog.textScale)
                    font.weight: Font.Bold
                    color: dialog.dark
                }
            }
            AbstractButton {
                objectName: "groupClose"
                Layout.alignment: Qt.AlignTop
                implicitWidth: 32
                implicitHeight: 32
                onClicked: dialog.close()
                HoverTip { text: "Close"; visible: parent.hovered }
                contentItem: Text {
                    text: "✕"
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 16
                    color: "#475569"
                }
            }
        }

        // The tiles.
        Rectangle {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: dialog.tint
            radius: 22
            onWidthChanged: if (dialog.opened) dialog.grid = dialog.catalogue.tiles(width)
            Flickable {
                anchors.fill: parent
                clip: true
                contentHeight: tiles.height + 30
                Flow {
                    id: tiles
                    x: 14
                    y: 14
                    width: body.width - 28
                    spacing: 12
                    Repeater {
                        model: dialog.grid.tiles || []
                        SiteSheetTile {
                            required property var modelData
                            width: dialog.grid.tileWidth
                            height: dialog.grid.tileHeight
                            tile: modelData
                            textScale: dialog.textScale
                            onTapped: dialog.catalogue.go(modelData.entry, dialog.context, true)
                        }
                    }
                }
            }
        }
    }
}
