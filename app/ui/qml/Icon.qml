import QtQuick
import Quelmo

// A line icon drawn from a path on a 24 x 24 grid, in one colour.
Item {
    id: icon
    property string name
    property color color: "#3b4a54"
    property real size: 22
    property real stroke: 2

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    readonly property var paths: ({
        "chat": "M21 11.5a8.5 8.5 0 0 1-12.4 7.6L3.5 20.5l1.4-4.8A8.5 8.5 0 1 1 21 11.5z",
        "group": "M9 11a3.5 3.5 0 1 0 0-7 3.5 3.5 0 0 0 0 7z M2.5 20a6.5 6.5 0 0 1 13 0 M16 4.3a3.5 3.5 0 0 1 0 6.4 M18 14.2a6.5 6.5 0 0 1 3.5 5.8",
        "play": "M7.5 4.8v14.4a.8.8 0 0 0 1.2.7l11.2-7.2a.8.8 0 0 0 0-1.4L8.7 4.1a.8.8 0 0 0-1.2.7z",
        "person": "M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8z M4 20.5a8 8 0 0 1 16 0",
        "search": "M11 18a7 7 0 1 0 0-14 7 7 0 0 0 0 14z M16.2 16.2l4.3 4.3",
        "add": "M12 5v14 M5 12h14",
        "refresh": "M20 12a8 8 0 1 1-2.4-5.7 M20 4.5v5h-5",
        "menu": "M12 5.5v.01 M12 12v.01 M12 18.5v.01",
        "newchat": "M20 11.5a8 8 0 0 1-11.7 7.1L4 20l1.3-4.1A8 8 0 1 1 20 11.5z M12 8v7 M8.5 11.5h7",
        "folder": "M3 7a2 2 0 0 1 2-2h4l2 2.5h8a2 2 0 0 1 2 2V18a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z",
        "globe": "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z M3 12h18 M12 3c2.5 2.6 3.8 5.6 3.8 9s-1.3 6.4-3.8 9 M12 3c-2.5 2.6-3.8 5.6-3.8 9s1.3 6.4 3.8 9",
        "key": "M8 16a4 4 0 1 0 0-8 4 4 0 0 0 0 8z M12 12h9 M18 12v3 M21 12v2",
        "pin": "M9 3.5h6 M10 3.5v6l-3 4h10l-3-4v-6 M12 13.5v7",
        "belloff": "M6.5 16.5V11a5.5 5.5 0 0 1 8.7-4.5 M17.5 11v5.5l1.5 1.5H7.5 M10 20.5a2 2 0 0 0 4 0 M3.5 3.5l17 17",
        "block": "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z M5.7 5.7l12.6 12.6",
        "tick": "M4.5 12.5l4.5 4.5L19.5 6.5",
        "ticks": "M1.5 12.5l4.5 4.5L16.5 6.5 M11 16l1 1L22.5 6.5",
        "close": "M6.5 6.5l11 11 M17.5 6.5l-11 11",
        "back": "M19.5 12h-15 M11 5l-7 7 7 7",
        "sparkle": "M12 3.5l1.9 5.1L19 10.5l-5.1 1.9L12 17.5l-1.9-5.1L5 10.5l5.1-1.9z M18.5 15.5l.8 1.7 1.7.8-1.7.8-.8 1.7-.8-1.7-1.7-.8 1.7-.8z",
        "video": "M3 8a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z M16 10.5l5-3v9l-5-3",
        "bin": "M4 7h16 M9.5 7V4.5h5V7 M6.5 7l1 13h9l1-13 M10 11v5.5 M14 11v5.5",
        "chevron": "M9 5.5l6.5 6.5L9 18.5",
        "star": "M12 3.5l2.6 5.4 5.9.8-4.3 4.1 1 5.8L12 16.8l-5.2 2.8 1-5.8-4.3-4.1 5.9-.8z",
        "signout": "M14 4.5h4.5a1.5 1.5 0 0 1 1.5 1.5v12a1.5 1.5 0 0 1-1.5 1.5H14 M10 8l-4 4 4 4 M6 12h10"
    })

    LineIcon {
        anchors.fill: parent
        path: icon.paths[icon.name] || ""
        color: icon.color
        stroke: icon.name === "menu" ? icon.stroke * 1.6 : icon.stroke
    }
}
