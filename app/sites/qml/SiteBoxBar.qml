import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The bar of an open box: "All boxes", the box's icon and label, and "Open"
// when the site has an address for the box's page.
Item {
    id: bar
    objectName: "siteBoxBar"

    property QtObject screenState: null
    property real textScale: 1

    implicitHeight: 48

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 8

        AbstractButtonItem {
            objectName: "allBoxes"
            tip: "All boxes"
            glyph: "apps"
            onClicked: bar.screenState.allBoxes()
        }
        Rectangle {
            implicitWidth: 30
            implicitHeight: 30
            radius: 9
            color: Qt.rgba(bar.screenState.barColour.r, bar.screenState.barColour.g, bar.screenState.barColour.b, 0.14)
            SiteGlyph {
                anchors.centerIn: parent
                name: bar.screenState.barIcon
                size: 17
                color: bar.screenState.barColour
            }
        }
        Text {
            objectName: "boxLabel"
            Layout.fillWidth: true
            text: bar.screenState.barLabel
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: "Inter"
            font.pixelSize: Math.round(16 * bar.textScale)
            font.weight: Font.ExtraBold
            color: "#111b21"
        }
        SiteLinkButton {
            objectName: "boxOpen"
            visible: bar.screenState.barPage !== ""
            text: "Open"
            textScale: bar.textScale
            onClicked: bar.screenState.openBoxPage()
        }
    }

    component AbstractButtonItem: AbstractButton {
        id: b
        property string tip
        property string glyph
        implicitWidth: 38
        implicitHeight: 38
        hoverEnabled: true
        HoverTip { text: b.tip }
        background: Rectangle { radius: 19; color: b.hovered ? "#ccffffff" : "transparent" }
        contentItem: Item { SiteGlyph { anchors.centerIn: parent; name: b.glyph; size: 20; color: "#3b4a54" } }
    }
}
