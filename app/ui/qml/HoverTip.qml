import QtQuick

// A small label under a control after the pointer rests on it for 500 ms. An
// item of the control itself, not a pop-up: it never takes a press away from it.
Rectangle {
    id: tip
    objectName: "hoverTip"
    property Item target: parent
    property string text
    readonly property bool hovering: target && target.hovered === true
    property bool shown: false

    visible: shown && text !== ""
    z: 1000
    radius: 6
    color: "#e6111b21"
    width: label.implicitWidth + 14
    height: label.implicitHeight + 8
    x: target ? Math.round((target.width - width) / 2) : 0
    y: target ? target.height + 6 : 0

    Timer { interval: 500; running: tip.hovering && !tip.shown; onTriggered: tip.shown = true }
    onHoveringChanged: if (!hovering) shown = false

    Text {
        id: label
        anchors.centerIn: parent
        text: tip.text
        textFormat: Text.PlainText
        color: "#ffffff"
        font.family: "Inter"
        font.pixelSize: 12
    }
}
