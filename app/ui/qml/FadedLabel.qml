import QtQuick

// One line of text that, when wider than its item, fades out over its last
// pixels instead of ending in "…". The fade is drawn as narrow clipped slices
// of the same text at falling opacity: no shader, so it looks the same under
// the software renderer and with graphical effects.
Item {
    id: label
    property string text
    property font font
    property color color: "#000000"
    // Width of the fading end, in pixels, and of each of its slices.
    property int fadeWidth: 14
    property int step: 2
    readonly property bool faded: whole.implicitWidth > width + 0.5
    readonly property int fadeStart: faded ? Math.max(0, Math.floor(width - fadeWidth)) : Math.ceil(width)

    implicitWidth: Math.ceil(whole.implicitWidth)
    implicitHeight: whole.implicitHeight

    Item {
        width: label.fadeStart
        height: label.height
        clip: label.faded
        Text {
            id: whole
            objectName: "fadedLabelText"
            text: label.text
            textFormat: Text.PlainText
            font: label.font
            color: label.color
        }
    }
    Repeater {
        model: label.faded ? Math.ceil((label.width - label.fadeStart) / label.step) : 0
        delegate: Item {
            required property int index
            readonly property int slices: Math.ceil((label.width - label.fadeStart) / label.step)
            x: label.fadeStart + index * label.step
            width: Math.min(label.step, label.width - x)
            height: label.height
            clip: true
            opacity: 1 - (index + 1) / (slices + 1)
            Text {
                objectName: "fadedLabelText"
                x: -parent.x
                text: label.text
                textFormat: Text.PlainText
                font: label.font
                color: label.color
            }
        }
    }
}
