import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// A circular button of the input line: an icon, or a stop mark while `stop`.
RoundButton {
    id: control
    property string iconName: ""
    property color fill: "#ffffff"
    property color ink: "#54656f"
    property bool stop: false
    property bool spinning: false

    implicitWidth: 44
    implicitHeight: 44
    focusPolicy: Qt.NoFocus
    background: Rectangle {
        radius: width / 2
        color: control.down ? Qt.darker(control.fill, 1.08) : control.fill
        border.width: control.fill === "#ffffff" ? 1 : 0
        border.color: "#d1d7db"
        opacity: control.enabled ? 1 : 0.5
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            visible: !control.stop && !control.spinning
            name: control.iconName
            size: 22
            color: control.ink
        }
        Rectangle {
            anchors.centerIn: parent
            visible: control.stop
            width: 14
            height: 14
            radius: 3
            color: "#d92d20"
        }
        Spinner {
            anchors.centerIn: parent
            visible: control.spinning
            running: control.spinning
            color: control.ink
        }
    }
}
