import QtQuick
import Quelmo

// The Leads box while "Leads" is chosen: the account's leads panel.
Item {
    id: box
    objectName: "leadsBox"

    property QtObject screenState: null
    property QtObject store: null
    property QtObject navigator: null
    property real textScale: 1

    LeadsPanel {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        store: box.store
    }
}
