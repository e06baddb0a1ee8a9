import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// The dashboard's grid of boxes: the hint, the notes' load error, then one tile
// per box with its count badge. Pulling it down loads the notes again.
Flickable {
    id: grid
    objectName: "siteGrid"

    property QtObject screenState: null
    property QtObject store: null
    property QtObject navigator: null
    property real textScale: 1
    readonly property var shape: screenState ? screenState.grid(width) : ({ "columns": 3, "tile": 1, "block": 1 })

    contentWidth: width
    contentHeight: column.implicitHeight + 24
    clip: true
    boundsBehavior: Flickable.DragAndOvershootBounds
    onDragEnded: if (verticalOvershoot < -70 && screenState) screenState.refresh()

    Column {
        id: column
        x: (grid.width - grid.shape.block) / 2
        y: 8
        width: grid.shape.block
        spacing: 10

        Text {
            objectName: "gridHint"
            width: parent.width
            text: "Tap a box to see its notifications"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Inter"
            font.pixelSize: Math.round(12.5 * grid.textScale)
            color: "#8696a0"
        }
        Text {
            objectName: "gridError"
            visible: grid.screenState && grid.screenState.error !== ""
            width: parent.width
            text: grid.screenState ? grid.screenState.error : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Inter"
            font.pixelSize: Math.round(13 * grid.textScale)
            color: "#667781"
        }
        Flow {
            width: parent.width
            spacing: 10
            Repeater {
                model: grid.screenState ? grid.screenState.tiles : []
                delegate: SiteTile {
                    required property var modelData
                    objectName: "tile_" + modelData.key
                    width: grid.shape.tile
                    key: modelData.key
                    label: modelData.label
                    icon: modelData.icon
                    tint: modelData.colour
                    count: modelData.count
                    fresh: modelData.fresh
                    textScale: grid.textScale
                    onTapped: grid.screenState.openBox(key)
                }
            }
        }
    }
}
