import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The bottom-sheet menu: rows that slide up from the bottom edge over a dimmed
// page; a tap outside or Escape closes it without a choice.
Popup {
    id: sheet
    objectName: "sheetMenu"

    required property var items
    required property DialogAnswer answer
    property real textScale: 1

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width : 420, 520)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 0
    topPadding: 10
    bottomPadding: 8
    onClosed: answer.give(null)

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 200; easing.type: Easing.OutCubic }
    }
    background: Rectangle {
        color: "#ffffff"
        radius: 22
        Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: 22; color: "#ffffff" }
        Rectangle { width: 36; height: 4; radius: 2; color: "#d1d7db"; anchors.horizontalCenter: parent.horizontalCenter; y: 8 }
    }

    contentItem: Flickable {
        implicitHeight: Math.min(column.implicitHeight, (sheet.parent ? sheet.parent.height : 600) * 0.8)
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0
            Item { Layout.preferredHeight: 8 }
            Repeater {
                model: sheet.items
                delegate: Loader {
                    required property var modelData
                    Layout.fillWidth: true
                    sourceComponent: modelData.divider ? dividerRow : modelData.heading ? headingRow
                                     : modelData.gap ? gapRow : modelData.reactions ? reactionRow : entryRow
                    Component {
                        id: gapRow
                        Item { implicitHeight: modelData.gap }
                    }
                    // A row of emoji circles, the user's own on green; its value is "react:" and the emoji.
                    Component {
                        id: reactionRow
                        Item {
                            objectName: "sheetReactions"
                            implicitHeight: 62
                            Row {
                                anchors.centerIn: parent
                                readonly property int count: modelData.reactions.length
                                spacing: count > 1 ? Math.max(6, Math.min(22, (sheet.width - 32 - count * 46) / (count - 1))) : 0
                                Repeater {
                                    model: modelData.reactions
                                    delegate: Rectangle {
                                        required property string modelData
                                        objectName: "sheetReaction"
                                        property string emoji: modelData
                                        width: 46; height: 46; radius: 23
                                        readonly property bool mine: emoji === parent.parent.mine
                                        color: mine ? "#d9fdd3" : pressArea.pressed ? "#e4e8ea" : "#f0f2f5"
                                        border.width: mine ? 2 : 0
                                        border.color: "#25d366"
                                        Text {
                                            anchors.centerIn: parent
                                            text: parent.emoji
                                            textFormat: Text.PlainText
                                            font.family: "Noto Color Emoji"
                                            font.pixelSize: 24
                                        }
                                        MouseArea {
                                            id: pressArea
                                            anchors.fill: parent
                                            onClicked: { sheet.answer.give("react:" + parent.emoji); sheet.close() }
                                        }
                                    }
                                }
                            }
                            property string mine: modelData.mine || ""
                        }
                    }
                    Component {
                        id: headingRow
                        Text {
                            objectName: "sheetHeading"
                            leftPadding: 24
                            rightPadding: 24
                            topPadding: 4
                            bottomPadding: 8
                            text: modelData.heading
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: "Poppins"
                            font.pixelSize: Math.round(16 * sheet.textScale)
                            font.weight: Font.DemiBold
                            color: "#111b21"
                        }
                    }
                    Component {
                        id: dividerRow
                        Rectangle { implicitHeight: 9; color: "transparent"
                            Rectangle { anchors.centerIn: parent; width: parent.width - 32; height: 1; color: "#e9edef" } }
                    }
                    Component {
                        id: entryRow
                        ItemDelegate {
                            objectName: "sheetItem"
                            property string value: modelData.value
                            implicitHeight: 48
                            leftPadding: 24
                            text: modelData.label
                            background: Rectangle { color: parent.down ? "#f0f2f5" : parent.hovered ? "#f7f8fa" : "transparent" }
                            contentItem: Row {
                              spacing: 16
                              Icon {
                                objectName: "sheetIcon"
                                visible: !!modelData.icon
                                anchors.verticalCenter: parent.verticalCenter
                                name: modelData.icon || ""
                                size: 22
                                color: modelData.danger ? "#ea0038" : "#54656f"
                              }
                              Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - (modelData.icon ? 38 : 0)
                                text: modelData.label
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                verticalAlignment: Text.AlignVCenter
                                font.family: "Inter"
                                font.pixelSize: Math.round(15 * sheet.textScale)
                                font.weight: Font.Medium
                                color: modelData.danger ? "#ea0038" : "#111b21"
                              }
                            }
                            onClicked: { sheet.answer.give(modelData.value); sheet.close() }
                        }
                    }
                }
            }
        }
    }
}
