import QtQuick

// The unread pill: the count ("99+" above 99, empty below 1), grey when muted.
Rectangle {
    id: badge
    objectName: "unreadBadge"
    property string text
    property bool muted: false
    property real textScale: 1

    height: 20
    width: Math.max(20, label.implicitWidth + 12)
    radius: 10
    color: "#a3adb3"
    gradient: muted ? null : green
    Gradient {
        id: green
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: "#25d366" }
        GradientStop { position: 1; color: "#00a884" }
    }
    Text {
        id: label
        objectName: "badgeText"
        anchors.centerIn: parent
        text: badge.text
        textFormat: Text.PlainText
        color: "#ffffff"
        font.family: "Inter"
        font.pixelSize: Math.round(11.5 * badge.textScale)
        font.weight: Font.Bold
    }
}
