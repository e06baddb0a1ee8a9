import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Quelmo

// The group dialog: the provider of a group card's services over a grid of tiles
// drawn like small official papers, coloured by what each service is. A tile's
// tap runs the card action; the dialog stays open behind the form assistant.
// It lies on the window's content under the assistant (which is there too, at a
// higher z): as a pop-up it would cover the assistant and take its taps.
Item {
    id: dialog
    objectName: "groupDialog"

    property QtObject catalogue: null
    property QtObject store: null
    property Item context: null
    property real textScale: 1
    property var head: ({})
    property var grid: ({})
    readonly property bool opened: visible

    parent: context && context.Window.window ? context.Window.window.contentItem : null
    anchors.fill: parent
    z: 40000
    visible: false

    readonly property color accent: head.accent || "#E8590C"
    readonly property color dark: head.dark || "#9A3A00"
    readonly property color tint: head.tint || "#FFF0E3"
    readonly property color edge: head.edge || "#F8CFAE"

    function show(entry, palette) {
        head = catalogue.group(entry, palette)
        if (!head || head.count === undefined) return
        visible = true
        forceActiveFocus()
        grid = catalogue.tiles(body.width)
    }
    function close() { visible = false }

    Keys.onEscapePressed: close()

    // The page behind is dimmed; a tap there closes the dialog, wheels stop here.
    Rectangle {
        anchors.fill: parent
        color: "#8C0F172A"
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onClicked: dialog.close()
            onWheel: (w) => w.accepted = true
        }
    }

    Rectangle {
        id: panel
        width: Math.min(1040, dialog.width - 24)
        height: Math.min(dialog.height * 0.88, dialog.height - 48)
        x: (dialog.width - width) / 2
        y: (dialog.height - height) / 2
        radius: 22
        color: "white"
        border.color: dialog.accent
        border.width: 2
        // Taps inside stay inside.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 2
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
}
