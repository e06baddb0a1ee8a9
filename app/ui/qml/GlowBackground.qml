import QtQuick
import Quelmo

// The soft page background behind the chat list, the profile and other pages.
// The painter keeps its own texture: no layer over it (a layer is a second
// picture of the same pixels, drawn again on every frame by the software renderer).
Item {
    id: background
    objectName: "glowBackground"
    GlowPainter { anchors.fill: parent }
}
