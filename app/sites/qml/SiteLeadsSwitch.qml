import QtQuick
import Quelmo

// The Leads box's two pills: "Leads" (the leads panel) and "Updates" (the box's notes).
Row {
    id: sw
    objectName: "leadsSwitch"

    property QtObject screenState: null
    property real textScale: 1

    spacing: 8
    leftPadding: 14
    topPadding: 2
    bottomPadding: 6

    Repeater {
        model: [{ "label": "Leads", "glyph": "clipboard", "value": false },
                { "label": "Updates", "glyph": "bell", "value": true }]
        delegate: Rectangle {
            required property var modelData
            readonly property bool chosen: sw.screenState.leadsUpdates === modelData.value
            objectName: "pill" + modelData.label
            height: 34
            width: pillRow.implicitWidth + 28
            radius: 17
            color: chosen ? "#00a884" : "#ffffff"
            border.width: chosen ? 0 : 1
            border.color: "#e2e8f0"
            Behavior on color { ColorAnimation { duration: 200 } }
            Row {
                id: pillRow
                anchors.centerIn: parent
                spacing: 6
                SiteGlyph { anchors.verticalCenter: parent.verticalCenter; name: modelData.glyph; size: 16; color: chosen ? "#ffffff" : "#111b21" }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.label
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: Math.round(13.5 * sw.textScale)
                    font.weight: Font.DemiBold
                    color: chosen ? "#ffffff" : "#111b21"
                }
            }
            MouseArea { anchors.fill: parent; onClicked: sw.screenState.leadsUpdates = modelData.value }
        }
    }
}
