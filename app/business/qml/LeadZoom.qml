import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// One page image alone, fitted and centred; it pans and zooms up to five times.
Item {
    id: zoom
    objectName: "leadZoom"

    required property QtObject store
    required property string path
    property Item popup: null
    property real scaleBy: 1

    implicitHeight: 10000

    Flickable {
        id: flick
        anchors.fill: parent
        clip: true
        contentWidth: width * zoom.scaleBy
        contentHeight: height * zoom.scaleBy
        boundsBehavior: Flickable.StopAtBounds

        LeadPicture {
            id: picture
            objectName: "leadZoomPicture"
            width: flick.contentWidth
            height: flick.contentHeight
            store: zoom.store
            path: zoom.path
        }
        PinchHandler {
            target: null
            onActiveScaleChanged: zoom.scaleBy = Math.max(1, Math.min(5, activeScale))
        }
        WheelHandler {
            acceptedModifiers: Qt.NoModifier | Qt.ControlModifier
            onWheel: (event) => {
                const step = event.angleDelta.y > 0 ? 1.25 : 0.8
                zoom.scaleBy = Math.max(1, Math.min(5, zoom.scaleBy * step))
            }
        }
    }
    Spinner {
        anchors.centerIn: parent
        width: 28; height: 28
        visible: picture.status === "loading"
        running: visible
    }
    Text {
        anchors.centerIn: parent
        visible: picture.status === "failed"
        text: "Page could not load"
        textFormat: Text.PlainText
        font.family: "Inter"
        font.pixelSize: 14
        color: "#667781"
    }
    RoundButton {
        objectName: "leadZoomClose"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 6
        width: 38; height: 38
        onClicked: if (zoom.popup) zoom.popup.close()
        contentItem: Icon { name: "close"; size: 18; color: "#111b21" }
        background: Rectangle { radius: 19; color: "#e8ecee" }
    }
}
