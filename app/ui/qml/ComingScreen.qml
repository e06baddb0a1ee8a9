import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// A page whose screen is still being built: its title, and plainly that it is
// coming. With `back`, an arrow that closes it.
Page {
    id: page
    objectName: "comingScreen"

    property bool back: false
    // Room above the title for a bar that floats over the page.
    property real topRoom: 0
    property real textScale: 1

    background: GlowBackground {}

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 60
            Layout.topMargin: page.topRoom
            Layout.leftMargin: 12
            Layout.rightMargin: 16
            spacing: 6
            ToolButton {
                objectName: "backArrow"
                visible: page.back
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                background: Rectangle { radius: 22; color: parent.hovered ? "#ffffff" : "transparent" }
                contentItem: Item { Icon { anchors.centerIn: parent; name: "back"; color: "#111b21" } }
                onClicked: page.StackView.view ? page.StackView.view.pop() : null
            }
            Text {
                objectName: "comingTitle"
                Layout.fillWidth: true
                Layout.leftMargin: page.back ? 0 : 8
                text: page.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: "Poppins"
                font.pixelSize: Math.round(22 * page.textScale)
                font.weight: Font.Bold
                color: "#111b21"
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Column {
                anchors.centerIn: parent
                spacing: 8
                Text {
                    objectName: "comingText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Coming soon"
                    textFormat: Text.PlainText
                    font.family: "Poppins"
                    font.pixelSize: Math.round(18 * page.textScale)
                    font.weight: Font.DemiBold
                    color: "#3b4a54"
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: page.title + " is on its way in a later version."
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: Math.round(14 * page.textScale)
                    color: "#667781"
                }
            }
        }
    }
}
