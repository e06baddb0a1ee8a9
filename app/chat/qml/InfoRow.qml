import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// One row of a card: a coloured round icon, a title with an optional second
// line, and a chevron when it can be tapped.
ItemDelegate {
    id: row
    property string title
    property string subtitle
    property string iconName
    property color tint: "#008069"
    property bool danger: false
    property bool chevron: true
    property bool tappable: true
    property real textScale: 1

    Layout.fillWidth: true
    implicitHeight: Math.max(58, content.implicitHeight + 20)
    leftPadding: 14
    rightPadding: 14
    hoverEnabled: tappable
    down: tappable && pressed
    background: Rectangle { color: row.tappable && row.down ? "#f0f2f5" : row.tappable && row.hovered ? "#f7f8fa" : "transparent"; radius: 14 }

    contentItem: RowLayout {
        id: content
        spacing: 14
        Rectangle {
            Layout.preferredWidth: 38
            Layout.preferredHeight: 38
            radius: 19
            color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.13)
            Icon { anchors.centerIn: parent; name: row.iconName; size: 20; color: row.tint }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: "Inter"
                font.pixelSize: Math.round(15.5 * row.textScale)
                font.weight: Font.Medium
                color: row.danger ? "#ea0038" : "#111b21"
            }
            Text {
                objectName: "rowSubtitle"
                visible: row.subtitle !== ""
                Layout.fillWidth: true
                text: row.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: "Inter"
                font.pixelSize: Math.round(13 * row.textScale)
                color: "#667781"
            }
        }
        Icon {
            visible: row.chevron && row.tappable
            name: "chevron"
            size: 18
            color: "#8696a0"
        }
    }
}
