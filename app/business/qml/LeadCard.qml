import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Quelmo

// One lead in the panel: state pill, sender and date, message, progress and Open.
Item {
    id: root
    objectName: "leadCard"

    property var card: ({})
    readonly property color tint: card.color !== undefined ? card.color : "#0ea5e9"
    readonly property bool effects: GraphicsInfo.api !== GraphicsInfo.Software
                                    && GraphicsInfo.api !== GraphicsInfo.Unknown
    signal opened()

    implicitHeight: box.implicitHeight + 8

    RectangularGlow {
        anchors.fill: box
        visible: root.effects
        glowRadius: 10
        spread: 0.1
        cornerRadius: 16 + glowRadius
        color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.22)
    }
    Rectangle {
        id: box
        x: 4
        y: 4
        width: root.width - 8
        implicitHeight: content.implicitHeight + 28
        height: implicitHeight
        radius: 16
        color: "#ffffff"
        border.width: 1
        border.color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.28)

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.opened()
        }

        ColumnLayout {
            id: content
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Rectangle {
                    objectName: "leadNewDot"
                    visible: root.card.isNew === true
                    width: 8; height: 8; radius: 4
                    color: "#f59e0b"
                }
                Text {
                    objectName: "leadTitle"
                    Layout.fillWidth: true
                    text: root.card.title || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: "Inter"
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    color: "#111b21"
                }
                Rectangle {
                    objectName: "leadStatePill"
                    property string text: root.card.state || ""
                    radius: 10
                    color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.12)
                    implicitWidth: pillText.implicitWidth + 18
                    implicitHeight: pillText.implicitHeight + 6
                    Text {
                        id: pillText
                        anchors.centerIn: parent
                        text: parent.text
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: root.tint
                    }
                }
            }
            Text {
                objectName: "leadFrom"
                Layout.fillWidth: true
                text: root.card.fromLine || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: "Inter"
                font.pixelSize: 13
                color: "#667781"
            }
            Text {
                objectName: "leadMessage"
                Layout.fillWidth: true
                visible: (root.card.message || "") !== ""
                text: root.card.message || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: "Inter"
                font.pixelSize: 13
                color: "#3b4a54"
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 5
                    Text {
                        objectName: "leadProgressText"
                        text: root.card.progressText || ""
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: "#3b4a54"
                    }
                    Rectangle {
                        objectName: "leadProgressBar"
                        property real value: root.card.progress !== undefined ? root.card.progress : -1
                        visible: value >= 0
                        Layout.fillWidth: true
                        Layout.maximumWidth: 260
                        height: 5
                        radius: 2.5
                        color: "#e9edef"
                        Rectangle {
                            objectName: "leadProgressFill"
                            width: parent.width * Math.max(0, parent.value)
                            height: parent.height
                            radius: 2.5
                            color: root.tint
                        }
                    }
                }
                Item { Layout.fillWidth: true }
                Button {
                    id: openButton
                    objectName: "leadOpen"
                    implicitHeight: 30
                    leftPadding: 12
                    rightPadding: 14
                    onClicked: root.opened()
                    background: Rectangle { radius: 15; color: openButton.down ? "#008f70" : "#00a884" }
                    contentItem: Row {
                        spacing: 6
                        LineIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16; height: 16
                            color: "#ffffff"
                            stroke: 2
                            path: "M4 20h4L19 9l-4-4L4 16z M13.5 6.5l4 4 M14 20h6"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Open"
                            textFormat: Text.PlainText
                            font.family: "Inter"
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: "#ffffff"
                        }
                    }
                }
            }
        }
    }
}
