import QtQuick
import Quelmo

// One box of the dashboard's grid: the box's icon on a tinted plate with its
// count badge (green with the new notes' count, grey with the box's count), and
// its label. A box with new notes stands out.
Item {
    id: tile

    property string key
    property string label
    property string icon
    property color tint: "#6366f1"
    property int count: 0
    property int fresh: 0
    property real textScale: 1
    signal tapped()

    readonly property bool standsOut: fresh > 0
    implicitHeight: 112
    height: implicitHeight

    // The elevation: the box colour's shadow under the surface.
    Rectangle {
        anchors.fill: surface
        anchors.topMargin: tile.standsOut ? 4 : 2
        anchors.bottomMargin: tile.standsOut ? -4 : -2
        radius: 18
        color: Qt.rgba(tile.tint.r, tile.tint.g, tile.tint.b, tile.standsOut ? 0.35 : 0.18)
        opacity: 0.55
    }
    Rectangle {
        id: surface
        objectName: "tileSurface"
        anchors.fill: parent
        radius: 18
        color: tile.standsOut ? "#f5ffffff" : "#d1ffffff"
        Behavior on color { ColorAnimation { duration: 200 } }
    }

    Item {
        id: plate
        anchors.horizontalCenter: parent.horizontalCenter
        y: 16
        width: 46
        height: 46
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: Qt.rgba(tile.tint.r, tile.tint.g, tile.tint.b, 0.14)
        }
        SiteGlyph {
            anchors.centerIn: parent
            name: tile.icon
            size: 24
            color: tile.tint
        }
        Rectangle {
            objectName: "tileBadge"
            visible: tile.fresh > 0 || tile.count > 0
            readonly property string shown: String(tile.fresh > 0 ? tile.fresh : tile.count)
            x: parent.width + 8 - width
            y: -6
            height: 20
            width: Math.max(20, badgeText.implicitWidth + 12)
            radius: 10
            color: tile.fresh > 0 ? "#00a884" : "#cbd5e1"
            border.width: 2
            border.color: "#ffffff"
            Text {
                id: badgeText
                objectName: "tileBadgeText"
                anchors.centerIn: parent
                text: parent.shown
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: 10.5 * tile.textScale
                font.weight: Font.ExtraBold
                color: "#ffffff"
            }
        }
    }
    Text {
        objectName: "tileLabel"
        anchors.top: plate.bottom
        anchors.topMargin: 8
        x: 6
        width: parent.width - 12
        horizontalAlignment: Text.AlignHCenter
        text: tile.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.family: "Inter"
        font.pixelSize: Math.round(13 * tile.textScale)
        font.weight: tile.standsOut ? Font.ExtraBold : Font.DemiBold
        color: "#111b21"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: tile.tapped()
    }
}
