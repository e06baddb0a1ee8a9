import QtQuick

// The count on a tab entry: shown above 0, "99+" from 100, on green.
Rectangle {
    id: badge
    objectName: "barBadge"
    property int count: 0
    visible: count > 0
    height: 17
    width: Math.max(17, label.implicitWidth + 9)
    radius: 8.5
    color: "#25d366"
    border.color: "#ffffff"
    border.width: 1.5
    Text {
        id: label
        objectName: "barBadgeText"
        anchors.centerIn: parent
        text: badge.count >= 100 ? "99+" : String(badge.count)
        textFormat: Text.PlainText
        color: "#ffffff"
        font.family: "Inter"
        font.pixelSize: Math.round(10.5)
        font.weight: Font.Bold
    }
}
