import QtQuick

// A status pill of the dashboard's boxes: the text in the colour, 11 pt extra
// bold, on the colour at 12 %, with semicircular ends.
Rectangle {
    id: badge
    objectName: "siteBadge"
    property string text
    property color tint: "#10b981"
    property real textScale: 1

    implicitHeight: label.implicitHeight + 6
    implicitWidth: label.implicitWidth + 16
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
    Text {
        id: label
        objectName: "siteBadgeText"
        anchors.centerIn: parent
        text: badge.text
        textFormat: Text.PlainText
        font.family: "Inter"
        font.pixelSize: 11 * badge.textScale
        font.weight: Font.ExtraBold
        color: badge.tint
    }
}
