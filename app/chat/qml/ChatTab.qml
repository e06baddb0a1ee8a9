import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// One chip of the chat list's tab strip: icon, label and, above 0, the count.
AbstractButton {
    id: chip
    objectName: "chatTab"
    property string key
    property string label
    property int count: 0
    property bool selected: false
    property string iconName
    property real textScale: 1
    // The widest the chip may grow: a long label is cut short, so the count stays in view.
    property real maxWidth: Infinity

    implicitHeight: 34
    implicitWidth: row.implicitWidth + 24
    hoverEnabled: true
    background: Rectangle {
        radius: height / 2
        color: chip.selected ? "#008069" : (chip.hovered ? "#ccffffff" : "#99ffffff")
        border.width: 1
        border.color: chip.selected ? "#008069" : "#ffffff"
    }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Icon {
                visible: chip.iconName !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: chip.iconName
                size: 16
                color: chip.selected ? "#ffffff" : "#3b4a54"
            }
            Text {
                objectName: "tabLabel"
                visible: chip.label !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(24, chip.maxWidth - 24 - row.spacing * 2
                                    - (chip.iconName !== "" ? 16 : 0) - (chip.count > 0 ? countText.implicitWidth : 0)))
                text: chip.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: "Inter"
                font.pixelSize: Math.round(13.5 * chip.textScale)
                font.weight: chip.selected ? Font.Bold : Font.Medium
                color: chip.selected ? "#ffffff" : "#3b4a54"
            }
            Text {
                id: countText
                objectName: "tabCount"
                visible: chip.count > 0
                anchors.verticalCenter: parent.verticalCenter
                text: chip.count
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: Math.round(12.5 * chip.textScale)
                font.weight: Font.Bold
                color: chip.selected ? "#ffffff" : "#00a884"
            }
        }
    }
}
