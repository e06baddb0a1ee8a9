import QtQuick
import QtQuick.Layouts
import Quelmo

// One response: the sender's initial in a tinted circle, the name (or
// "Response N"), the time, the state pill and a chevron; opened, one line per
// answered column, files as document links.
Item {
    id: item
    objectName: "responseCard"

    property var card
    property QtObject pageState: null
    property QtObject store: null
    property real textScale: 1
    readonly property color tint: card ? card.colour : "#94a3b8"

    implicitHeight: box.height
    height: implicitHeight

    Rectangle {
        id: box
        x: 14
        width: item.width - 28
        height: column.implicitHeight + 22
        radius: 16
        color: "#ffffff"
        border.width: 1
        border.color: Qt.rgba(item.tint.r, item.tint.g, item.tint.b, 0.30)

        MouseArea {
            anchors.fill: parent
            onClicked: item.pageState.toggleRow(item.card.rowId)
        }

        Column {
            id: column
            x: 12
            y: 11
            width: parent.width - 24
            spacing: 6
            RowLayout {
                width: parent.width
                spacing: 10
                Rectangle {
                    implicitWidth: 32
                    implicitHeight: 32
                    radius: 16
                    color: Qt.rgba(item.tint.r, item.tint.g, item.tint.b, 0.15)
                    Text {
                        objectName: "responseInitial"
                        anchors.centerIn: parent
                        text: item.card.initial
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: 14
                        font.weight: Font.ExtraBold
                        color: item.tint
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1
                    Text {
                        objectName: "responseTitle"
                        Layout.fillWidth: true
                        text: item.card.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: "Inter"
                        font.pixelSize: Math.round(14.5 * item.textScale)
                        font.weight: Font.ExtraBold
                        color: "#111b21"
                    }
                    Text {
                        objectName: "responseTime"
                        visible: item.card.time !== ""
                        text: item.card.time
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: Math.round(12 * item.textScale)
                        color: "#667781"
                    }
                }
                Rectangle {
                    objectName: "responsePill"
                    visible: item.card.label !== ""
                    implicitHeight: 22
                    implicitWidth: pillText.implicitWidth + 16
                    radius: 11
                    color: Qt.rgba(item.tint.r, item.tint.g, item.tint.b, 0.13)
                    Text {
                        id: pillText
                        anchors.centerIn: parent
                        text: item.card.label
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: 11 * item.textScale
                        font.weight: Font.ExtraBold
                        color: item.tint
                    }
                }
                SiteGlyph {
                    name: item.card.open ? "chevup" : "chevdown"
                    size: 18
                    color: "#8696a0"
                }
            }
            Repeater {
                model: item.card.open ? item.card.lines : []
                delegate: Row {
                    required property var modelData
                    objectName: "responseLine"
                    width: column.width
                    Text {
                        width: 120
                        text: modelData.label
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: "Inter"
                        font.pixelSize: Math.round(12.5 * item.textScale)
                        color: "#667781"
                    }
                    DocLink {
                        visible: modelData.kind === "doc"
                        width: visible ? Math.min(implicitWidth, parent.width - 120) : 0
                        store: item.store
                        path: modelData.kind === "doc" ? modelData.path : ""
                    }
                    TextEdit {
                        objectName: "responseValue"
                        visible: modelData.kind !== "doc"
                        width: visible ? parent.width - 120 : 0
                        text: modelData.kind !== "doc" ? modelData.value : ""
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        readOnly: true
                        selectByMouse: true
                        font.family: "Inter"
                        font.pixelSize: Math.round(13 * item.textScale)
                        font.weight: Font.DemiBold
                        color: "#111b21"
                    }
                }
            }
        }
    }
}
