import QtQuick
import QtQuick.Controls.Basic

// A chip of the video maker: filled with the maker's gradient and white text when
// chosen, else a light outline.
AbstractButton {
    id: chip
    property bool chosen: false
    property real radius: 16
    property real textScale: 1
    property string line
    property string under

    implicitHeight: inner.implicitHeight + 16
    implicitWidth: inner.implicitWidth + 24
    hoverEnabled: true

    background: Rectangle {
        radius: chip.radius
        border.width: chip.chosen ? 0 : 1
        border.color: "#d1d7db"
        color: chip.hovered && chip.enabled ? "#f5f6f6" : "#ffffff"
        Rectangle {
            objectName: "chipFill"
            anchors.fill: parent
            radius: chip.radius
            visible: chip.chosen
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#00a884" }
                GradientStop { position: 0.5; color: "#8b5cf6" }
                GradientStop { position: 1; color: "#ec4899" }
            }
        }
    }
    contentItem: Item {
        implicitWidth: inner.implicitWidth
        implicitHeight: inner.implicitHeight
        Column {
            id: inner
            anchors.centerIn: parent
            spacing: 2
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                objectName: "chipLine"
                text: chip.line
                textFormat: Text.PlainText
                font.family: "Inter"
                font.weight: Font.DemiBold
                font.pixelSize: Math.round(13.5 * chip.textScale)
                color: chip.chosen ? "#ffffff" : "#111b21"
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: chip.under !== ""
                text: chip.under
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: Math.round(12 * chip.textScale)
                color: chip.chosen ? "#ffffff" : "#667781"
            }
        }
    }
}
