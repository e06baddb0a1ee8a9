import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The last page: what happens now, and the buttons to close or to see the orders.
Item {
    id: after
    objectName: "ilsenaAfter"

    required property IlsenaWindow form
    property real textScale: 1

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Flickable {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: page.implicitHeight + 24
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            RowLayout {
                id: page
                x: 12
                y: 16
                width: scroll.width - 24
                spacing: 10

                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 36
                    Layout.preferredHeight: 36
                    radius: 18
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0.0; color: "#7c3aed" }
                        GradientStop { position: 1.0; color: "#ec4899" }
                    }
                    Text {
                        anchors.centerIn: parent
                        text: "I"
                        font.family: "Poppins"
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        color: "#ffffff"
                    }
                }

                Rectangle {
                    objectName: "afterBubble"
                    Layout.fillWidth: true
                    implicitHeight: lines.implicitHeight + 20
                    radius: 8
                    color: "#ffffff"
                    Rectangle { width: 8; height: 8; color: "#ffffff" }
                    ColumnLayout {
                        id: lines
                        x: 12
                        y: 10
                        width: parent.width - 24
                        spacing: 8
                        Text {
                            objectName: "afterMain"
                            Layout.fillWidth: true
                            text: after.form.paid ? after.form.t.payOpened : after.form.t.after
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: "Inter"
                            font.pixelSize: Math.round(15 * after.textScale)
                            font.weight: Font.DemiBold
                            color: "#111b21"
                        }
                        Text {
                            Layout.fillWidth: true
                            text: after.form.t.afterWhere
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            lineHeight: 1.3
                            font.family: "Inter"
                            font.pixelSize: Math.round(14 * after.textScale)
                            color: "#3b4a54"
                        }
                        Text {
                            objectName: "afterPaid"
                            Layout.fillWidth: true
                            visible: after.form.hasAdvance
                            text: after.form.t.afterPaid
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: "Inter"
                            font.pixelSize: Math.round(14 * after.textScale)
                            color: "#3b4a54"
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: bell.implicitHeight + 16
                            radius: 8
                            color: "#e7f8ef"
                            Text {
                                id: bell
                                x: 10
                                y: 8
                                width: parent.width - 20
                                text: "🔔 " + after.form.t.afterNote
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.family: "Inter"
                                font.pixelSize: Math.round(13.5 * after.textScale)
                                color: "#067647"
                            }
                        }
                        Text {
                            Layout.alignment: Qt.AlignRight
                            text: after.form.clock
                            textFormat: Text.PlainText
                            font.family: "Inter"
                            font.pixelSize: Math.round(10.5 * after.textScale)
                            color: "#8696a0"
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 64
            radius: 18
            color: "#f0f2f5"
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: parent.radius
                color: parent.color
            }
            RowLayout {
                anchors.fill: parent
                anchors.margins: 12
                spacing: 10
                OutlinedAction {
                    objectName: "afterDone"
                    Layout.fillWidth: true
                    textScale: after.textScale
                    text: after.form.t.done
                    onClicked: after.form.close()
                }
                FilledButton {
                    id: orders
                    objectName: "afterOrders"
                    Layout.fillWidth: true
                    textScale: after.textScale
                    text: after.form.t.openOrders
                    onClicked: after.form.openOrders()
                    contentItem: RowLayout {
                        spacing: 8
                        Item { Layout.fillWidth: true }
                        Icon { name: "bag"; size: 18; color: "#ffffff" }
                        Text {
                            text: orders.text
                            textFormat: Text.PlainText
                            font: orders.font
                            color: "#ffffff"
                        }
                        Item { Layout.fillWidth: true }
                    }
                }
            }
        }
    }
}
