import QtQuick
import Quelmo

// A box whose content the app does not show yet: says so, and offers the box's
// page on the website when the site has one.
Item {
    id: box
    objectName: "boxPending"

    property QtObject screenState: null
    property QtObject store: null
    property QtObject navigator: null
    property real textScale: 1
    readonly property string key: screenState ? screenState.section : ""

    readonly property var texts: ({
        "orders": "Your orders are not shown in the app yet.",
        "dashboard": "The services catalogue is not shown in the app yet.",
        "khata": "Rar Uri is not shown in the app yet.",
        "services": "Your services are not shown in the app yet."
    })

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 120
        width: parent.width - 48
        spacing: 12
        Text {
            objectName: "boxPendingText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: box.texts[box.key] || ""
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: Math.round(14 * box.textScale)
            color: "#667781"
        }
        SiteLinkButton {
            objectName: "boxPendingOpen"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: box.screenState && box.screenState.barPage !== ""
            text: "Open on the website"
            textScale: box.textScale
            onClicked: box.screenState.openBoxPage()
        }
    }
}
