import QtQuick
import Quelmo

// The box area of a box site's page: the dashboard's grid of boxes, a box's
// page, a service's responses page or the leads panel, as the page's state says
// (screenState.section and screenState.responsesId). Each of them is its own
// component, given the page's state, the store, the navigator and the text scale.
Item {
    id: area

    property QtObject screenState: null
    property QtObject store: null
    property QtObject navigator: null
    property real textScale: 1

    readonly property string section: screenState ? screenState.section : ""
    readonly property string responsesId: screenState ? screenState.responsesId : ""
    readonly property bool leadsUpdates: screenState ? screenState.leadsUpdates : false

    // The content of a live box, by its key.
    readonly property var liveBoxes: ({
        "dashboard": "SiteBoxPending.qml",
        "services": "SiteServicesBox.qml",
        "orders": "SiteBoxPending.qml",
        "khata": "SiteBoxPending.qml",
        "settings": "SiteBoxPending.qml"
    })

    function sourceOf() {
        if (section === "") return "SiteGrid.qml"
        if (section === "services" && responsesId !== "") return "SiteResponses.qml"
        if (section === "leads" && !leadsUpdates) return "SiteBoxPending.qml" // the leads panel
        return liveBoxes[section] || ""
    }

    Loader {
        id: content
        objectName: "boxContent"
        anchors.fill: parent
        source: area.visible && area.screenState ? area.sourceOf() : ""
        onLoaded: {
            item.screenState = area.screenState
            item.store = area.store
            item.navigator = area.navigator
            item.textScale = Qt.binding(function() { return area.textScale })
        }
    }
    // Every service gets a fresh responses page.
    onResponsesIdChanged: if (content.status === Loader.Ready && responsesId !== "") {
        content.active = false
        content.active = true
    }
}
