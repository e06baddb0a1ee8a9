import QtQuick
import QtQuick.Controls.Basic

// The filled button of the theme. While `busy`, a small spinner takes the
// label's place.
Button {
    id: control
    property real textScale: 1
    property color fill: "#008069"
    property bool busy: false
    font.family: "Inter"
    font.pixelSize: Math.round(15 * textScale)
    font.weight: Font.DemiBold
    leftPadding: 24
    rightPadding: 24
    topPadding: 10
    bottomPadding: 10
    contentItem: Item {
        implicitWidth: control.busy ? 20 : label.implicitWidth
        implicitHeight: Math.max(20, label.implicitHeight)
        Text {
            id: label
            anchors.fill: parent
            visible: !control.busy
            text: control.text
            textFormat: Text.PlainText
            font: control.font
            color: "#ffffff"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        Spinner {
            objectName: "buttonSpinner"
            anchors.centerIn: parent
            visible: control.busy
            running: control.busy
            color: "#ffffff"
        }
    }
    background: Rectangle {
        implicitHeight: 40
        radius: height / 2
        opacity: control.enabled || control.busy ? 1 : 0.45
        color: control.down ? Qt.darker(control.fill, 1.15) : control.fill
    }
}
