import QtQuick

// Line icons of the chat page that the shared set does not have, drawn the same
// way: a path on a 24 x 24 grid in one colour.
Item {
    id: glyph
    property string name
    property color color: "#3b4a54"
    property real size: 22
    property real stroke: 2

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    readonly property var paths: ({
        "phone": "M5 4.5h3.2l1.6 4-2 1.3a10.5 10.5 0 0 0 6.4 6.4l1.3-2 4 1.6V19a1.5 1.5 0 0 1-1.6 1.5A15.5 15.5 0 0 1 3.5 6.1 1.5 1.5 0 0 1 5 4.5z",
        "up": "M6 14.5l6-6 6 6",
        "down": "M6 9.5l6 6 6-6",
        "forward": "M14 5.5l6 5.5-6 5.5 M20 11H10a6 6 0 0 0-6 6v1.5"
    })

    Canvas {
        id: canvas
        anchors.fill: parent
        antialiasing: true
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const d = glyph.paths[glyph.name]
            if (!d) return
            ctx.scale(width / 24, height / 24)
            ctx.strokeStyle = glyph.color
            ctx.lineWidth = glyph.stroke
            ctx.lineCap = "round"
            ctx.lineJoin = "round"
            ctx.path = d
            ctx.stroke()
        }
    }
    onNameChanged: canvas.requestPaint()
    onColorChanged: canvas.requestPaint()
    onWidthChanged: canvas.requestPaint()
}
