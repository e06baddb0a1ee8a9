import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Quelmo

// The pop-up glass menu over the whole window: a light backdrop that closes it
// without a choice, and a blurred panel 10 pixels from the right edge.
Popup {
    id: menu
    objectName: "glassMenu"

    required property var items
    required property real panelX
    required property real panelY
    required property DialogAnswer answer
    property real textScale: 1
    property Item backdrop: null

    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: false
    dim: false
    focus: true
    closePolicy: Popup.CloseOnEscape
    background: Item {}
    onClosed: answer.give(null)

    enter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 180; easing.type: Easing.OutCubic }
            NumberAnimation { target: panel; property: "scale"; from: 0.92; to: 1; duration: 180; easing.type: Easing.OutCubic }
        }
    }

    contentItem: Item {
        Rectangle {
            objectName: "menuBackdrop"
            anchors.fill: parent
            color: "#1a000000"
            MouseArea {
                anchors.fill: parent
                onClicked: { menu.answer.give(null); menu.close() }
            }
        }

        GlassBox {
            id: panel
            objectName: "menuPanel"
            x: menu.panelX
            y: menu.panelY
            width: 250
            height: implicitHeight
            radius: 22
            topPadding: 8
            bottomPadding: 8
            blur: true
            backdrop: menu.backdrop
            transformOrigin: Item.TopRight

            Column {
                width: 250
                Repeater {
                    model: menu.items
                    delegate: Item {
                        id: row
                        required property var modelData
                        objectName: "menuRow_" + modelData.value
                        width: 250
                        height: Math.round(50 * Math.max(1, menu.textScale))
                        readonly property color tint: modelData.color
                        readonly property bool lineIcon: modelData.icon.indexOf("line:") === 0

                        Rectangle {
                            id: glow
                            visible: panel.effects
                            anchors.centerIn: disc
                            width: 34; height: 34; radius: 17
                            color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 60 / 255)
                            layer.enabled: panel.effects
                            layer.effect: FastBlur { radius: 12; transparentBorder: true }
                        }
                        Rectangle {
                            id: disc
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            width: 34; height: 34; radius: 17
                            color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 40 / 255)
                            Image {
                                anchors.centerIn: parent
                                visible: row.modelData.icon.indexOf(":") > 0 && !row.lineIcon
                                source: visible ? row.modelData.icon : ""
                                width: 19; height: 19
                                sourceSize: Qt.size(38, 38)
                            }
                            // "line:NAME": one of the line icons, in the entry's colour.
                            Icon {
                                anchors.centerIn: parent
                                visible: row.lineIcon
                                name: visible ? row.modelData.icon.substring(5) : ""
                                size: 19
                                stroke: 1.8
                                color: row.tint
                            }
                            Text {
                                anchors.centerIn: parent
                                visible: row.modelData.icon.indexOf(":") <= 0
                                text: row.modelData.icon
                                textFormat: Text.PlainText
                                font.pixelSize: 19
                                color: row.tint
                            }
                        }
                        Text {
                            objectName: "menuLabel"
                            anchors.left: disc.right
                            anchors.leftMargin: 14
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.label
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: "Inter"
                            font.pixelSize: Math.round(15 * menu.textScale)
                            font.weight: Font.Medium
                            color: row.modelData.danger ? "#ea0038" : "#111b21"
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: { menu.answer.give(row.modelData.value); menu.close() }
                        }
                    }
                }
            }
        }
    }
}
