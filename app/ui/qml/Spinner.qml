import QtQuick

// A small spinning arc, 20 by 20 with a stroke of 2.
Canvas {
    id: spinner
    property color color: "#008069"
    property bool running: true
    width: 20
    height: 20
    onColorChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.lineWidth = 2
        ctx.strokeStyle = spinner.color
        ctx.lineCap = "round"
        ctx.beginPath()
        ctx.arc(width / 2, height / 2, width / 2 - 1, 0, Math.PI * 1.5)
        ctx.stroke()
    }
    RotationAnimator on rotation {
        running: spinner.running && spinner.visible
        from: 0
        to: 360
        duration: 900
        loops: Animation.Infinite
    }
}
