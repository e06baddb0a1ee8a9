import QtQuick
import QtQuick.Layouts

// A white rounded card of the profile, settings and info pages; an optional
// heading over its rows.
Rectangle {
    id: card
    property string heading
    property real textScale: 1
    default property alias rows: column.data

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 16
    radius: 20
    color: "#f2ffffff"
    border.width: 1
    border.color: "#0f0b141a"

    ColumnLayout {
        id: column
        y: 8
        width: parent.width
        spacing: 0
        Text {
            objectName: "cardHeading"
            visible: card.heading !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.topMargin: 6
            Layout.bottomMargin: 4
            text: card.heading
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: Math.round(13.5 * card.textScale)
            font.weight: Font.DemiBold
            color: "#008069"
        }
    }
}
