import QtQuick
import Quelmo

// Swipe to reply over a bubble row: drag sideways past 56 pixels, either way,
// to reply; the bubble (which follows `offset`) holds at 72 and glides back in
// 180 ms when let go. The bubble keeps its own taps and long press.
Item {
    id: swipe
    objectName: "swipeToReply"

    property bool on: true
    property color tint: "#667781"
    property real offset: 0
    property bool fired: false
    property real released: 0
    signal reply()
    // One light tap when the threshold is first crossed in a drag.
    signal haptic()

    // The sign and the glide back exist only for the row being dragged: every
    // row of the list has this handler, and most are never swiped.
    property QtObject sign: null
    Component {
        id: signPart
        Rectangle {
            objectName: "replySign"
            visible: Math.abs(swipe.offset) > 4
            width: 30; height: 30; radius: 15
            y: (swipe.height - height) / 2
            // Slides in from the side the bubble leaves.
            x: swipe.offset > 0 ? swipe.offset / 2 - 34 : swipe.width - width + 34 + swipe.offset / 2
            opacity: Math.max(0, Math.min(1, Math.abs(swipe.offset) / 56))
            color: Qt.rgba(swipe.tint.r, swipe.tint.g, swipe.tint.b, 0.18)
            ChatGlyph { anchors.centerIn: parent; name: "reply"; color: swipe.tint; size: 18 }
            NumberAnimation {
                id: back
                target: swipe
                property: "offset"
                duration: 180
                easing.type: Easing.Linear
                to: 0
                // Back in place: the sign goes with the glide.
                onFinished: if (!drag.active) swipe.dropSign()
            }
            function glide() {
                back.from = swipe.offset
                back.start()
            }
            function hold() { back.stop() }
        }
    }
    function dropSign() {
        if (!sign) return
        sign.destroy()
        sign = null
    }

    DragHandler {
        id: drag
        enabled: swipe.on
        target: null
        yAxis.enabled: false
        property real last: 0
        onActiveChanged: {
            if (active) {
                if (swipe.sign) swipe.sign.hold()
                else swipe.sign = signPart.createObject(swipe)
                swipe.fired = false
                last = 0
            } else {
                if (Math.abs(swipe.offset) >= 56) swipe.reply()
                swipe.released = swipe.offset
                if (swipe.sign) swipe.sign.glide()
                else swipe.offset = 0
            }
        }
        onTranslationChanged: {
            if (!active) return
            const dx = translation.x - last
            last = translation.x
            swipe.offset = Math.max(-72, Math.min(72, swipe.offset + dx))
            if (Math.abs(swipe.offset) >= 56 && !swipe.fired) {
                swipe.fired = true
                swipe.haptic()
            }
        }
    }
}
