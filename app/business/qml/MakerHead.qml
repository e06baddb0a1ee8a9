import QtQuick
import QtQuick.Layouts

// A section heading of the maker-account settings: one bold green line.
Text {
    Layout.fillWidth: true
    Layout.topMargin: 8
    textFormat: Text.PlainText
    font.family: "Inter"
    font.pixelSize: 13
    font.weight: Font.Bold
    color: "#008069"
}
