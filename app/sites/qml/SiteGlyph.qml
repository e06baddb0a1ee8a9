import QtQuick
import Quelmo

// The dashboard's line icons: its own shapes (the boxes, the bar, the pills and
// the chevrons) and, for any other name, the shared icon set.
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
        "grid": "M4 4h7v7H4z M13 4h7v7h-7z M4 13h7v7H4z M13 13h7v7h-7z",
        "tools": "M4 20l4-1 11-11-3-3L5 16z M14 7l3 3 M3.5 7.5l4-4 3.5 3.5 M5.5 5.5l1.5 1.5",
        "book": "M12 6.5C10 5 7 4.5 3.5 5v13c3.5-.5 6.5 0 8.5 1.5 2-1.5 5-2 8.5-1.5V5C17 4.5 14 5 12 6.5z M12 6.5v13",
        "target": "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z M12 16.5a4.5 4.5 0 1 0 0-9 4.5 4.5 0 0 0 0 9z M12 12.6a.6.6 0 1 0 0-1.2.6.6 0 0 0 0 1.2z",
        "apps": "M5 5h2v2H5z M11 5h2v2h-2z M17 5h2v2h-2z M5 11h2v2H5z M11 11h2v2h-2z M17 11h2v2h-2z M5 17h2v2H5z M11 17h2v2h-2z M17 17h2v2h-2z",
        "inbox": "M3.5 13.5l2.5-8h12l2.5 8v5h-17z M3.5 13.5h5l1 2h5l1-2h5",
        "clipboard": "M8.5 4h7v3h-7z M8.5 5.5H5.5v15h13v-15h-3 M8.5 12h7 M8.5 16h5",
        "forum": "M15.5 9.5a6 6 0 0 1-8.7 5.4L3.5 16l1-3.2A6 6 0 1 1 15.5 9.5z M17.6 8.2a6 6 0 0 1 2.9 8.1l1 3.2-3.3-1.1a6 6 0 0 1-7.4-.6",
        "arrowin": "M17 7L7 17 M7 9v8h8",
        "arrowout": "M7 17L17 7 M9 7h8v8",
        "chevup": "M6 15l6-6 6 6",
        "chevdown": "M6 9l6 6 6-6"
    })

    LineIcon {
        visible: glyph.paths[glyph.name] !== undefined
        anchors.fill: parent
        path: glyph.paths[glyph.name] || ""
        color: glyph.color
        stroke: glyph.stroke
    }
    Icon {
        visible: glyph.paths[glyph.name] === undefined
        anchors.fill: parent
        name: visible ? glyph.name : ""
        size: glyph.size
        color: glyph.color
        stroke: glyph.stroke
    }
}
