import QtQuick

// The ring of brand colours around a large avatar.
Canvas {
    id: ring
    property real stroke: 4
    onWidthChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const g = ctx.createConicalGradient(width / 2, height / 2, 0)
        g.addColorStop(0.0, "#00a884")
        g.addColorStop(0.35, "#25d3a6")
        g.addColorStop(0.65, "#8b5cf6")
        g.addColorStop(1.0, "#00a884")
        ctx.strokeStyle = g
        ctx.lineWidth = ring.stroke
        ctx.beginPath()
        ctx.arc(width / 2, height / 2, width / 2 - ring.stroke / 2, 0, 2 * Math.PI)
        ctx.stroke()
    }
}
