import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// The My services box: the user's services newest first, each an expandable
// card with its status pill, "View responses" and Delete; a spinner (or the live
// lists' error) until the services are in. Pulling the list loads the live lists again.
Item {
    id: box
    objectName: "servicesBox"

    property QtObject screenState: null
    property QtObject store: null
    property QtObject navigator: null
    property real textScale: 1
    readonly property QtObject st: screenState

    Spinner {
        objectName: "servicesSpinner"
        anchors.centerIn: parent
        visible: box.st && !box.st.servicesLoaded && box.st.liveError === ""
        color: "#00a884"
    }

    ListView {
        id: list
        objectName: "servicesList"
        anchors.fill: parent
        visible: box.st && (box.st.servicesLoaded || box.st.liveError !== "")
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        model: box.st && box.st.servicesLoaded ? box.st.services : []
        onDragEnded: if (verticalOvershoot < -70) box.st.reloadLive()
        header: Column {
            width: list.width
            topPadding: 4
            Text {
                objectName: "servicesError"
                visible: box.st && box.st.liveError !== ""
                x: 16
                width: parent.width - 32
                horizontalAlignment: box.st && box.st.servicesLoaded ? Text.AlignLeft : Text.AlignHCenter
                topPadding: box.st && box.st.servicesLoaded ? 0 : 120
                text: box.st ? box.st.liveError : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "Inter"
                font.pixelSize: Math.round((box.st && box.st.servicesLoaded ? 12 : 14) * box.textScale)
                color: "#667781"
            }
            Text {
                objectName: "servicesEmpty"
                visible: box.st && box.st.servicesLoaded && list.count === 0
                width: parent.width
                topPadding: 40
                horizontalAlignment: Text.AlignHCenter
                text: "No services yet."
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: Math.round(14 * box.textScale)
                color: "#667781"
            }
        }
        delegate: SiteServiceCard {
            required property var modelData
            width: list.width
            service: modelData
            screenState: box.st
            textScale: box.textScale
        }
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
    }

    Spinner {
        objectName: "servicesRefreshSpinner"
        visible: box.st && box.st.liveRefreshing
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
    }
}
