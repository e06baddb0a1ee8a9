import QtQuick
import QtQuick.Controls.Basic

// A round icon button of the chat page's header and search bar, with its tooltip.
ToolButton {
    id: button
    property string iconName
    // Icons the shared set lacks come from the chat page's own.
    property bool ownGlyph: false
    property string tip

    implicitWidth: 40
    implicitHeight: 40
    opacity: enabled ? 1 : 0.35
    ToolTip.visible: hovered && tip !== ""
    ToolTip.text: tip
    ToolTip.delay: 500
    background: Rectangle {
        radius: 20
        color: button.down ? "#1f000000" : button.hovered ? "#12000000" : "transparent"
    }
    contentItem: Item {
        Icon { anchors.centerIn: parent; visible: !button.ownGlyph; name: button.iconName; color: "#3b4a54" }
        ChatGlyph { anchors.centerIn: parent; visible: button.ownGlyph; name: button.iconName; color: "#3b4a54"; size: 21 }
    }
}
