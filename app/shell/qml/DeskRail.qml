import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The desk layout's tab rail: the app icon, then one entry per tab.
Rectangle {
    id: rail
    objectName: "deskRail"
    property var entries: []
    property int current: 0
    property int chatsBadge: 0
    signal picked(int index)

    width: 76
    color: "#f7fbfa"
    Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: "#e3e6ea" }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6
        Item { width: 1; height: 14 }
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 38; height: 38
            sourceSize: Qt.size(76, 76)
            source: "qrc:/assets/call/app_icon.png"
            smooth: true
        }
        Item { width: 1; height: 12 }
        Repeater {
            model: rail.entries
            delegate: AbstractButton {
                id: entry
                required property var modelData
                required property int index
                objectName: "railEntry"
                property bool selected: index === rail.current
                width: 60
                height: 60
                hoverEnabled: true
                HoverTip { text: modelData.label }
                background: Rectangle {
                    radius: 16
                    color: entry.hovered && !entry.selected ? "#eef2f4" : "transparent"
                    Rectangle {
                        anchors.fill: parent
                        radius: 16
                        opacity: entry.selected ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 220 } }
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: "#00a884" }
                            GradientStop { position: 0.5; color: "#0ea5a0" }
                            GradientStop { position: 1; color: "#8b5cf6" }
                        }
                    }
                }
                contentItem: Item {
                    Column {
                        anchors.centerIn: parent
                        spacing: 3
                        Item {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 22; height: 22
                            Icon { anchors.fill: parent; name: entry.modelData.icon; color: entry.selected ? "#ffffff" : "#3b4a54" }
                            BarBadge {
                                x: 12; y: -6
                                count: entry.index === 0 ? rail.chatsBadge : 0
                            }
                        }
                        FadedLabel {
                            objectName: "railLabel"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(implicitWidth, 56)
                            text: entry.modelData.label
                            font.family: "Inter"
                            font.pixelSize: Math.round(10.5)
                            font.weight: entry.selected ? Font.Bold : Font.DemiBold
                            color: entry.selected ? "#ffffff" : "#3b4a54"
                        }
                    }
                }
                onClicked: rail.picked(index)
            }
        }
    }
}
