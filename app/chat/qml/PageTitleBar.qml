import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The title bar of a pushed page: a back (or close) button and the title.
Item {
    id: bar
    property string title
    property string icon: "back"
    property string tooltip: "Back"
    property real textScale: 1
    signal closed()

    implicitHeight: 60
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 16
        spacing: 6
        ToolButton {
            objectName: bar.icon === "close" ? "closeButton" : "backArrow"
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            ToolTip.visible: hovered
            ToolTip.text: bar.tooltip
            background: Rectangle { radius: 22; color: parent.hovered ? "#ffffff" : "transparent" }
            contentItem: Item { Icon { anchors.centerIn: parent; name: bar.icon; color: "#111b21" } }
            onClicked: bar.closed()
        }
        Text {
            objectName: "pageTitle"
            Layout.fillWidth: true
            text: bar.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: "Poppins"
            font.pixelSize: Math.round(20 * bar.textScale)
            font.weight: Font.DemiBold
            color: "#111b21"
        }
    }
}
