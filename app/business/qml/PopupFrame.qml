import QtQuick
import QtQuick.Window
import Qt5Compat.GraphicalEffects
import Quelmo

// The centred popup: the window behind blurred (sigma 8) and dimmed, and a white
// panel of rounded corners in the middle holding the page. A tap outside the
// panel, or Escape, is the back action: the popup closes without a result
// unless the page's `canGoBack` is false. The page closes it with close(result).
FocusScope {
    id: frame
    objectName: "popupFrame"

    required property DialogAnswer answer
    required property url page
    property var pageProperties: ({})
    required property real maxWidth
    property bool fit: false
    // Shown only once the page is made: the first frame drawn holds all of it.
    // Until then the frame is there but transparent, and already takes input.
    property bool pageFirst: false
    // What lies behind: the page content, or the popup below this one.
    property Item backdrop: null
    // A new popup or window blurs the topmost layer that says this.
    property bool popupLayer: true
    readonly property Item content: loader.item

    // 0 to 1 while opening, back to 0 while closing.
    property real progress: 0
    readonly property real eased: 1 - Math.pow(1 - progress, 3)
    readonly property bool effects: GraphicsInfo.api !== GraphicsInfo.Software
                                    && GraphicsInfo.api !== GraphicsInfo.Unknown
    readonly property real keyboard: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0
    readonly property rect place: Business.popupPanel(width, height, keyboard, 0, 0, maxWidth, fit,
                                                      loader.item ? loader.item.implicitHeight : 0)

    anchors.fill: parent
    focus: true
    opacity: progress
    Component.onCompleted: if (!pageFirst) opening.start()

    NumberAnimation {
        id: opening
        target: frame
        property: "progress"
        from: 0
        to: 1
        duration: 180
    }
    NumberAnimation {
        id: closing
        target: frame
        property: "progress"
        to: 0
        duration: 180
    }

    function close(result) {
        answer.give(result === undefined ? null : result)
    }
    // The back action: false when the page declines.
    function back() {
        if (loader.item && loader.item.canGoBack === false) return false
        answer.give(null)
        return true
    }
    // Starts the opening, unless it ran or the popup is already leaving.
    function appear() {
        if (enabled && !opening.running && progress === 0) opening.start()
    }
    // Called once the answer is in: fades out and takes no more input.
    function leave() {
        popupLayer = false
        enabled = false
        opening.stop()
        closing.from = progress
        closing.start()
    }

    Keys.onEscapePressed: back()

    // ---- the backdrop: the barrier, a blurred copy of what lies behind and its tint
    Rectangle {
        objectName: "popupBarrier"
        anchors.fill: parent
        color: "#26000000"
    }
    ShaderEffectSource {
        id: behind
        anchors.fill: parent
        visible: false
        sourceItem: frame.effects ? frame.backdrop : null
        live: true
    }
    GaussianBlur {
        objectName: "popupBlur"
        anchors.fill: parent
        visible: frame.effects && frame.backdrop !== null
        source: behind
        radius: 16
        samples: 33
        deviation: 8
    }
    Rectangle {
        objectName: "popupBackdrop"
        anchors.fill: parent
        color: "#14000000"
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onClicked: frame.back()
            onWheel: (wheel) => { wheel.accepted = true }
        }
    }

    // ---- the panel
    Item {
        id: panelBox
        x: frame.place.x
        y: frame.place.y
        width: frame.place.width
        height: frame.place.height
        scale: 0.96 + 0.04 * frame.eased

        RectangularGlow {
            anchors.fill: panel
            visible: frame.effects
            glowRadius: 20
            spread: 0.05
            cornerRadius: 20 + glowRadius
            color: "#55000000"
            anchors.topMargin: 6
        }
        Rectangle {
            id: panel
            objectName: "popupPanel"
            anchors.fill: parent
            radius: 20
            color: "#ffffff"
            layer.enabled: frame.effects
            layer.effect: OpacityMask {
                maskSource: Rectangle { width: panel.width; height: panel.height; radius: 20 }
            }
            clip: true
            // Taps inside the panel never reach the backdrop.
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

            Loader {
                id: loader
                objectName: "popupContent"
                anchors.fill: parent
                focus: true
                // Made over several frames: a large page never holds up the window.
                asynchronous: true
                // Half made, it would show buttons that cannot reach this frame yet.
                visible: status === Loader.Ready
                Component.onCompleted: setSource(frame.page, frame.pageProperties)
                onLoaded: {
                    if (item.hasOwnProperty("popup")) item.popup = frame
                    // Focus within the popup only: a window opened over it meanwhile keeps its own.
                    item.focus = true
                    if (frame.pageFirst) frame.appear()
                }
                // A page that could not be made still shows its (empty) popup, which can be closed.
                onStatusChanged: if (status === Loader.Error && frame.pageFirst) frame.appear()
            }
        }
    }
}
