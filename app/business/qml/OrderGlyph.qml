import QtQuick
import Quelmo

// The few line signs of the order screens that the shared icons lack: pause,
// download, a document and a clock; play is the shared one.
Item {
    id: glyph
    property string name
    property color color: "#54656f"
    property real size: 22
    property real stroke: 2

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    readonly property var paths: ({
        "play": "M7.5 4.8v14.4a.8.8 0 0 0 1.2.7l11.2-7.2a.8.8 0 0 0 0-1.4L8.7 4.1a.8.8 0 0 0-1.2.7z",
        "pause": "M8.5 5v14 M15.5 5v14",
        "download": "M12 4v11 M7 10.5l5 5 5-5 M5 19.5h14",
        "doc": "M6.5 3h7.5l4.5 4.5V21h-12z M14 3v4.5h4.5 M9 12h6.5 M9 15.5h6.5",
        "clock": "M12 20.5a8.5 8.5 0 1 0 0-17 8.5 8.5 0 0 0 0 17z M12 7.5V12l3 2"
    })

    LineIcon {
        anchors.fill: parent
        path: glyph.paths[glyph.name] || ""
        color: glyph.color
        stroke: glyph.name === "pause" ? glyph.stroke * 1.6 : glyph.stroke
    }
}
