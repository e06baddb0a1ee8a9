import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// A received photo over the whole page: pan and zoom up to five times its
// fitted size, "Download", and its caption along the bottom.
Page {
    id: page
    objectName: "photoScreen"

    property QtObject store: null
    property var message: null
    property real textScale: 1
    property string caption: ""
    readonly property real maxZoom: 5
    property real zoom: 1

    background: Rectangle { color: "black" }

    Flickable {
        id: flick
        objectName: "photoFlick"
        anchors.fill: parent
        contentWidth: width * page.zoom
        contentHeight: height * page.zoom
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        PhotoBox {
            id: photo
            objectName: "photoPageBox"
            width: flick.contentWidth
            height: flick.contentHeight
            store: page.store
            message: page.message
            cover: false
            inBubble: false
        }

        WheelHandler {
            acceptedModifiers: Qt.NoModifier | Qt.ControlModifier
            onWheel: function(event) {
                const before = page.zoom
                const next = Math.max(1, Math.min(page.maxZoom, before * (event.angleDelta.y > 0 ? 1.25 : 0.8)))
                if (next === before) return
                const px = event.x, py = event.y
                page.zoom = next
                flick.contentX = Math.max(0, Math.min(flick.contentWidth - flick.width, (flick.contentX + px) * next / before - px))
                flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height, (flick.contentY + py) * next / before - py))
            }
        }
        PinchHandler {
            target: null
            property real start: 1
            onActiveChanged: if (active) start = page.zoom
            onActiveScaleChanged: page.zoom = Math.max(1, Math.min(page.maxZoom, start * activeScale))
        }
        TapHandler {
            onDoubleTapped: page.zoom = page.zoom > 1 ? 1 : 2.5
        }
    }

    Item {
        anchors.centerIn: parent
        visible: photo.status !== "shown"
        width: 60; height: 60
        Spinner { anchors.centerIn: parent; visible: photo.status === "loading" }
        ChatGlyph {
            anchors.centerIn: parent
            visible: photo.status === "gone" || photo.status === "broken"
            name: photo.status === "broken" ? "brokenphoto" : "nophoto"
            color: "#b3ffffff"
            size: 44
        }
    }

    ToolButton {
        objectName: "photoBack"
        x: 8; y: 8
        width: 44; height: 44
        background: Rectangle { radius: 22; color: "#59000000" }
        contentItem: Item { Icon { anchors.centerIn: parent; name: "back"; color: "white"; size: 22 } }
        onClicked: if (page.StackView.view) page.StackView.view.pop()
    }

    ToolButton {
        id: download
        objectName: "photoDownload"
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: 8
        width: 44; height: 44
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: "Download"
        background: Rectangle { radius: 22; color: "#59000000" }
        contentItem: Item { ChatGlyph { anchors.centerIn: parent; name: "download"; color: "white"; size: 22 } }
        onClicked: media.downloadMessage(page, page.message)
    }

    ChatMedia { id: media; store: page.store }

    Rectangle {
        objectName: "photoCaption"
        visible: page.caption !== ""
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: captionText.height + 28
        color: "#99000000"
        Text {
            id: captionText
            anchors.centerIn: parent
            width: parent.width - 32
            text: page.caption
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "white"
            font.family: "Inter"
            font.pixelSize: Math.round(15 * page.textScale)
        }
    }
}
