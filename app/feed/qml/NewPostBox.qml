import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quelmo

// The new-post chooser: a frosted card over a dimmed, blurred window, with one
// tile per way of making the post. It answers the tile's value, or nothing when
// closed otherwise (its close button, a tap outside, Escape).
Popup {
    id: box
    objectName: "newPostBox"

    required property DialogAnswer answer
    property bool video: false
    property var tiles: []
    property real textScale: 1
    // The opening's progress, 0 to 1.
    property real t: 0

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width - 32 : 380, 380)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 0
    onClosed: answer.give(null)

    enter: Transition {
        NumberAnimation { property: "t"; from: 0; to: 1; duration: 240 }
        NumberAnimation { property: "scale"; from: 0.86; to: 1; duration: 240; easing.type: Easing.OutBack }
    }
    exit: Transition {
        NumberAnimation { property: "t"; from: 1; to: 0; duration: 240 }
        NumberAnimation { property: "scale"; from: 1; to: 0.86; duration: 240; easing.type: Easing.InCubic }
    }
    opacity: t

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.2 * box.t) }

    background: GlassBox {
        radius: 30
        blur: false
        tint: ["#f7ffffff", "#ebf7f3ff"]
    }

    contentItem: Column {
        padding: 18
        spacing: 6
        Item {
            width: box.width - 36
            height: 36
            Text {
                objectName: "newPostTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: box.video ? "New video" : "New post"
                textFormat: Text.PlainText
                font.family: "Poppins"
                font.weight: Font.Bold
                font.pixelSize: Math.round(20 * box.textScale)
                color: "#111b21"
            }
            AbstractButton {
                objectName: "newPostClose"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 36
                background: Rectangle { radius: 18; color: parent.hovered ? "#f0f2f5" : "transparent" }
                contentItem: Item { Icon { anchors.centerIn: parent; name: "close"; size: 18; color: "#3b4a54" } }
                onClicked: { box.answer.give(null); box.close() }
            }
        }
        Text {
            text: box.video ? "On the POST page for 24 hours" : "For everybody in the Community"
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: Math.round(13.5 * box.textScale)
            color: "#667781"
        }
        Item { width: 1; height: 8 }
        Flow {
            width: box.width - 36
            spacing: 10
            Repeater {
                model: box.tiles
                delegate: AbstractButton {
                    id: tile
                    required property var modelData
                    required property int index
                    objectName: "newPostTile"
                    property string value: modelData.value
                    // The first tile of a photo post takes the whole row.
                    width: (!box.video && index === 0) || box.tiles.length === 1 ? parent.width
                           : (parent.width - 10) / 2
                    height: 116
                    hoverEnabled: true
                    background: Rectangle {
                        radius: 20
                        color: tile.hovered ? "#ffffff" : "#b3ffffff"
                        border.width: 1
                        border.color: "#e9edef"
                    }
                    contentItem: Column {
                        spacing: 4
                        topPadding: 12
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 44
                            height: 44
                            radius: 22
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0; color: "#00a884" }
                                GradientStop { position: 1; color: "#8b5cf6" }
                            }
                            Icon {
                                anchors.centerIn: parent
                                size: 22
                                color: "#ffffff"
                                name: tile.value === "video" ? "video" : tile.value === "photos" ? "image"
                                      : tile.value === "write" ? "pencil" : "sparkle"
                            }
                        }
                        Text {
                            objectName: "newPostLabel"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: tile.modelData.label
                            textFormat: Text.PlainText
                            font.family: "Inter"
                            font.weight: Font.Bold
                            font.pixelSize: Math.round(14.5 * box.textScale)
                            color: "#111b21"
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: tile.modelData.line
                            textFormat: Text.PlainText
                            font.family: "Inter"
                            font.pixelSize: Math.round(12 * box.textScale)
                            color: "#667781"
                        }
                    }
                    onClicked: { box.answer.give(tile.value); box.close() }
                }
            }
        }
    }
}
