import QtQuick
import Quelmo

// The tick of an own message: a clock while it is sent, one grey tick once it is
// there, two grey ticks once it reached the other party, two blue ones once seen.
Item {
    id: tick
    property string kind: "sent"
    width: 16
    height: 14

    OrderGlyph {
        anchors.centerIn: parent
        visible: tick.kind === "clock"
        name: "clock"
        size: 13
        stroke: 1.8
        color: "#8696a0"
    }
    Icon {
        anchors.centerIn: parent
        visible: tick.kind !== "clock" && tick.kind !== ""
        name: tick.kind === "sent" ? "tick" : "ticks"
        size: 16
        stroke: 1.8
        color: tick.kind === "seen" ? "#53bdeb" : "#8696a0"
    }
}
