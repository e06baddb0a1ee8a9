import QtQuick
import Quelmo

// A site's circular mark, `size` across; its shadow reaches past the item.
Item {
    id: mark
    objectName: "siteMark"
    property real size: 48
    property color first: "#00a884"
    property color second: "#34d399"
    property string letter: "?"

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    SiteMarkItem {
        anchors.centerIn: parent
        width: mark.size * 1.5
        height: mark.size * 1.5
        first: mark.first
        second: mark.second
        letter: mark.letter
    }
}
