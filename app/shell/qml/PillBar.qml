import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// The narrow layout's floating tab bar: a frosted pill with a gliding highlight.
Item {
    id: bar
    objectName: "pillBar"
    property var entries: []
    property int current: 0
    property Item backdrop: null
    signal picked(int index)

    implicitWidth: glass.implicitWidth
    implicitHeight: glass.implicitHeight

    GlassBox {
        id: glass
        radius: 40
        blur: true
        margin: 6
        backdrop: bar.backdrop
        implicitWidth: 76 * bar.entries.length + 12 + 12
        implicitHeight: 56 + 12 + 12
        anchors.fill: parent
        Item {
            width: 76 * bar.entries.length
            height: 56
            Rectangle {
                objectName: "pillHighlight"
                width: 76; height: 56
                radius: 28
                x: Math.max(0, bar.current) * 76
                opacity: bar.current >= 0 ? 1 : 0
                Behavior on x { NumberAnimation { duration: 320; easing.type: Easing.OutCubic } }
                Behavior on opacity { NumberAnimation { duration: 320 } }
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#00a884" }
                    GradientStop { position: 0.5; color: "#0ea5a0" }
                    GradientStop { position: 1; color: "#8b5cf6" }
                }
            }
            Row {
                Repeater {
                    model: bar.entries
                    delegate: Item {
                        id: entry
                        required property var modelData
                        required property int index
                        objectName: "pillEntry"
                        property bool selected: index === bar.current
                        width: 76
                        height: 56
                        Column {
                            anchors.centerIn: parent
                            spacing: 3
                            Icon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: entry.modelData.icon
                                scale: entry.selected ? 1.12 : 1
                                Behavior on scale { NumberAnimation { duration: 320 } }
                                color: entry.selected ? "#ffffff" : "#3b4a54"
                                Behavior on color { ColorAnimation { duration: 320 } }
                            }
                            FadedLabel {
                                objectName: "pillLabel"
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: Math.min(implicitWidth, 70)
                                text: entry.modelData.label
                                font.family: "Inter"
                                font.pixelSize: 11
                                font.weight: entry.selected ? Font.Bold : Font.DemiBold
                                color: entry.selected ? "#ffffff" : "#3b4a54"
                                Behavior on color { ColorAnimation { duration: 320 } }
                            }
                        }
                        // The entry reacts on press, not on release.
                        MouseArea {
                            anchors.fill: parent
                            onPressed: bar.picked(entry.index)
                        }
                    }
                }
            }
        }
    }
}
