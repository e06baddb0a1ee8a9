import QtQuick
import Quelmo

// The feed's own line icons (hearts, share, dots, flags), on a 24 x 24 grid; a
// filled heart for a liked post and a filled play sign. One painted item per icon.
LineIcon {
    id: icon
    property string name
    property real size: 22

    readonly property bool solid: name === "heartFilled" || name === "playFilled"

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    color: "#3b4a54"
    filled: solid
    stroke: name === "dots" ? 3.2 : 2
    path: {
        switch (name) {
        case "heart":
        case "heartFilled":
            return "M12 20.5s-7.5-4.6-9.2-9.4C1.6 7.6 3.8 4.5 7.1 4.5c2 0 3.6 1.1 4.9 2.9 1.3-1.8 2.9-2.9 4.9-2.9 3.3 0 5.5 3.1 4.3 6.6-1.7 4.8-9.2 9.4-9.2 9.4z"
        case "comment":
            return "M20.5 11.5a8.5 8.5 0 0 1-12.4 7.6L3.5 20.5l1.4-4.8A8.5 8.5 0 1 1 20.5 11.5z"
        case "share":
            return "M18 8a3 3 0 1 0 0-6 3 3 0 0 0 0 6z M6 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6z M18 22a3 3 0 1 0 0-6 3 3 0 0 0 0 6z M8.6 13.5l6.8 4 M15.4 6.5l-6.8 4"
        case "dots":
            return "M12 5.5v.01 M12 12v.01 M12 18.5v.01"
        case "image":
            return "M4 5.5A1.5 1.5 0 0 1 5.5 4h13A1.5 1.5 0 0 1 20 5.5v13a1.5 1.5 0 0 1-1.5 1.5h-13A1.5 1.5 0 0 1 4 18.5z M4 16l4.5-4.5 4 4 2.5-2.5 5 5 M15.5 9.5v.01"
        case "sparkle":
            return "M12 3l1.8 5.2L19 10l-5.2 1.8L12 17l-1.8-5.2L5 10l5.2-1.8z M19 16l.8 2.2 2.2.8-2.2.8L19 22l-.8-2.2-2.2-.8 2.2-.8z"
        case "broken":
            return "M4 5.5A1.5 1.5 0 0 1 5.5 4h13A1.5 1.5 0 0 1 20 5.5v13a1.5 1.5 0 0 1-1.5 1.5h-13A1.5 1.5 0 0 1 4 18.5z M4 16l4-4 3 3 M14 11l6 6 M3 3l18 18"
        case "play":
        case "playFilled":
            return "M8.5 5.5v13l10-6.5z"
        case "error":
            return "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z M12 7.5v6 M12 16.5v.01"
        }
        return ""
    }
}
