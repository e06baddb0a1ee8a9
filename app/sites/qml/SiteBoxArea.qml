import QtQuick
import Quelmo

// The box area of a box site's page: the dashboard's grid of boxes, a box's
// page, a service's responses page or the leads panel, as the page's state says
// (screenState.section, and the rest of its record). The dashboard is drawn here.
Item {
    id: area

    property QtObject screenState: null
    property QtObject store: null
    property QtObject navigator: null
    property real textScale: 1

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 120
        width: parent.width - 48
        spacing: 10
        Text {
            objectName: "boxAreaTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Dashboard"
            textFormat: Text.PlainText
            font.family: "Poppins"
            font.pixelSize: Math.round(18 * area.textScale)
            font.weight: Font.DemiBold
            color: "#3b4a54"
        }
        Text {
            objectName: "boxAreaText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "This site's dashboard is on its way in a later version."
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: Math.round(14 * area.textScale)
            color: "#667781"
        }
        // A failed first load, under the grid's place.
        Text {
            objectName: "boxAreaError"
            visible: area.screenState && area.screenState.error !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: area.screenState ? area.screenState.error : ""
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: Math.round(14 * area.textScale)
            color: "#667781"
        }
    }
}
