import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The Settings box: where the maker's website is logged in, then the payout
// details, as two cards in one scrolling list.
Item {
    id: box
    objectName: "settingsBox"

    property QtObject screenState: null
    property QtObject store: null
    property QtObject navigator: null
    property real textScale: 1

    component Card: Rectangle {
        default property alias content: inner.data
        width: parent ? parent.width : 0
        implicitHeight: inner.implicitHeight + 28
        radius: 16
        color: "#f2ffffff"
        border.width: 1
        border.color: "#0f0b141a"
        ColumnLayout {
            id: inner
            x: 14
            y: 14
            width: parent.width - 28
        }
    }

    Flickable {
        id: flick
        objectName: "settingsBoxList"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 10
            y: 4
            width: flick.width - 20
            spacing: 12

            Card {
                LoginDevices {
                    Layout.fillWidth: true
                    store: box.store
                    app: false
                }
            }
            Card {
                PayoutSettings {
                    Layout.fillWidth: true
                    store: box.store
                }
            }
        }
    }
}
