import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// A white circle holding an icon; its label is the tooltip.
AbstractButton {
    id: button
    property string iconName
    property string label
    implicitWidth: 42
    implicitHeight: 42
    hoverEnabled: true
    Accessible.name: label
    HoverTip { text: button.label }
    background: Rectangle {
        radius: width / 2
        color: button.down ? "#e7f6f2" : "#ffffff"
        border.color: "#e9edef"
        border.width: 1
    }
    contentItem: Item { Icon { anchors.centerIn: parent; name: button.iconName; color: "#2b3a55"; size: 20 } }
}
