import QtQuick
import QtQuick.Window
import Qt5Compat.GraphicalEffects
import Quelmo

// The frosted panel: the content with its padding on a diagonal tinted fill with
// a white border, optionally over a blurred copy of what lies behind (`backdrop`,
// an item that does not hold the panel), clipped to the rounded rectangle, with
// two soft shadows outside it. Blur and shadows need a GPU scene graph; the
// software one shows the fill alone.
Item {
    id: box

    property real padding: 0
    property real leftPadding: padding
    property real rightPadding: padding
    property real topPadding: padding
    property real bottomPadding: padding
    property bool blur: false
    property real margin: 0
    property real radius: 20
    property var tint: []
    property Item backdrop: null
    default property alias content: inner.data

    readonly property bool effects: GraphicsInfo.api !== GraphicsInfo.Software
                                    && GraphicsInfo.api !== GraphicsInfo.Unknown
    readonly property bool blurred: blur && effects && backdrop !== null

    implicitWidth: inner.implicitWidth + leftPadding + rightPadding + 2 * margin
    implicitHeight: inner.implicitHeight + topPadding + bottomPadding + 2 * margin

    // Where the panel sits over the backdrop; recomputed when either moves or resizes.
    // The blur reads this far past the panel's edges, so that they blur like its middle.
    readonly property real blurReach: 32
    readonly property rect behindRect: {
        box.x; box.y; box.width; box.height; box.scale; panel.width; panel.height
        if (!backdrop) return Qt.rect(0, 0, 0, 0)
        return panel.mapToItem(backdrop, -blurReach, -blurReach, panel.width + 2 * blurReach,
                               panel.height + 2 * blurReach)
    }

    // ---- shadows, outside the panel only; made only where effects are drawn (the
    // software scene graph would keep them hidden, yet make and lay them out per panel)
    Loader {
        id: shadows
        active: box.effects
        x: panel.x - 60
        y: panel.y - 60
        width: panel.width + 120
        height: panel.height + 120
        sourceComponent: Item {
            Item {
                id: shadowArea
                anchors.fill: parent
                layer.enabled: true
                layer.effect: OpacityMask { maskSource: holeMask; invert: true }

                Rectangle {
                    id: shape1
                    x: 60 + 6; y: 60 + 6
                    width: Math.max(0, panel.width - 12); height: Math.max(0, panel.height - 12)
                    radius: Math.max(0, box.radius - 6)
                    color: "#000000"
                    visible: false
                }
                DropShadow {
                    anchors.fill: shape1
                    source: shape1
                    horizontalOffset: 0
                    verticalOffset: 10
                    radius: 28
                    samples: 57
                    color: "#2e00a884"
                    transparentBorder: true
                }
                Rectangle {
                    id: shape2
                    x: 60 + 10; y: 60 + 10
                    width: Math.max(0, panel.width - 20); height: Math.max(0, panel.height - 20)
                    radius: Math.max(0, box.radius - 10)
                    color: "#000000"
                    visible: false
                }
                DropShadow {
                    anchors.fill: shape2
                    source: shape2
                    horizontalOffset: 0
                    verticalOffset: 4
                    radius: 36
                    samples: 73
                    color: "#1f8b5cf6"
                    transparentBorder: true
                }
            }
            Item {
                id: holeMask
                visible: false
                width: shadowArea.width
                height: shadowArea.height
                Rectangle {
                    x: 60; y: 60
                    width: panel.width; height: panel.height
                    radius: box.radius
                    color: "#000000"
                }
            }
        }
    }

    // ---- the panel, painted as a layer of its own where effects are drawn. The
    // software scene graph draws it directly: its layers leave the area under
    // an opaque child uncleared, so a picture in the panel left black under it.
    Item {
        id: panel
        objectName: "glassPanel"
        anchors.fill: parent
        anchors.margins: box.margin
        layer.enabled: box.effects

        Rectangle {
            id: roundMask
            anchors.fill: parent
            radius: box.radius
            visible: false
        }
        Item {
            id: clipped
            anchors.fill: parent
            clip: !box.effects
            layer.enabled: box.effects
            layer.effect: OpacityMask { maskSource: roundMask }

            // The blurred backdrop, made only while it is drawn.
            Loader {
                anchors.fill: parent
                active: box.blurred
                sourceComponent: Item {
                    ShaderEffectSource {
                        id: behind
                        x: -box.blurReach
                        y: -box.blurReach
                        width: parent.width + 2 * box.blurReach
                        height: parent.height + 2 * box.blurReach
                        visible: false
                        sourceItem: box.backdrop
                        sourceRect: box.behindRect
                        live: true
                    }
                    GaussianBlur {
                        objectName: "glassBlur"
                        anchors.fill: behind
                        source: behind
                        radius: 32
                        samples: 65
                        deviation: 16
                    }
                }
            }
            GlassFill {
                anchors.fill: parent
                radius: box.radius
                tint: box.tint
            }
            Item {
                id: inner
                x: box.leftPadding
                y: box.topPadding
                width: Math.max(0, parent.width - box.leftPadding - box.rightPadding)
                height: Math.max(0, parent.height - box.topPadding - box.bottomPadding)
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
            }
        }
    }
}
