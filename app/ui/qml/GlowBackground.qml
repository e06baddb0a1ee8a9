import QtQuick
import Quelmo

// The soft page background behind the chat list, the profile and other pages.
Item {
    id: background
    objectName: "glowBackground"
    layer.enabled: true
    GlowPainter { anchors.fill: parent }
}
