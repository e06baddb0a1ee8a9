import QtQuick
import Quelmo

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
        "forward": "M14 5.5l6 5.5-6 5.5 M20 11H10a6 6 0 0 0-6 6v1.5",
        "reply": "M10 5.5L4 11l6 5.5 M4 11h10a6 6 0 0 1 6 6v1.5",
        "download": "M12 4v11 M7 10.5l5 5 5-5 M5 19.5h14",
        "shield": "M12 3.5l7 2.8v5.2c0 4.3-3 7.8-7 9-4-1.2-7-4.7-7-9V6.3z M8.8 12l2.2 2.2 4.3-4.4",
        "badshield": "M12 3.5l7 2.8v5.2c0 4.3-3 7.8-7 9-4-1.2-7-4.7-7-9V6.3z M9.5 9.5l5 5 M14.5 9.5l-5 5",
        "warn": "M12 4l9 16H3z M12 10v4.5 M12 17.3v.01",
        "pause": "M8.5 5v14 M15.5 5v14",
        "pdf": "M6 3.5h8l4 4v13H6z M14 3.5v4h4 M8.5 13h7 M8.5 16.5h5",
        "doc": "M6 3.5h8l4 4v13H6z M14 3.5v4h4 M9 11h6 M9 14h6 M9 17h4",
        "table": "M4 5h16v14H4z M4 10h16 M4 14.5h16 M10 5v14",
        "slides": "M3.5 5h17v11h-17z M12 16v4 M8.5 20h7 M9.5 8.5l4.5 2.5-4.5 2.5z",
        "zip": "M6 3.5h12v17H6z M11 3.5v2 M13 5.5v2 M11 7.5v2 M13 9.5v2 M10.5 13h3v3h-3z",
        "android": "M6.5 11a5.5 5.5 0 0 1 11 0v6h-11z M9 5.5l-1-2 M15 5.5l1-2 M10 8.5v.01 M14 8.5v.01 M4.5 11v4 M19.5 11v4",
        "film": "M4 5h16v14H4z M8 5v14 M16 5v14 M4 9h4 M4 15h4 M16 9h4 M16 15h4",
        "file": "M6 3.5h8l4 4v13H6z M14 3.5v4h4",
        "photos": "M4 6h16v13H4z M4 15.5l4.5-4.5 4 4 2.5-2.5 5 5 M15.5 10v.01",
        "brokenphoto": "M4 6h16v13H4z M4 15.5l4.5-4.5 3 3 M13 12.5l2 -1.5 5 5 M3.5 4l17 17",
        "nophoto": "M4 6h16v13H4z M12 9.5v4 M12 16v.01",
        "send": "M4.5 12L20 4.5 15.5 19.5 11.5 13z M11.5 13L20 4.5"
    })

    LineIcon {
        anchors.fill: parent
        path: glyph.paths[glyph.name] || ""
        color: glyph.color
        stroke: glyph.stroke
    }
}
