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
        "dashboard": "SiteCatalogue.qml",
        "services": "SiteServicesBox.qml",
        "orders": "SiteOrdersBox.qml",
        "khata": "SiteKhataBox.qml",
        "settings": "SiteSettingsBox.qml"
    })

    function sourceOf() {
        if (section === "") return "SiteGrid.qml"
        if (section === "services" && responsesId !== "") return "SiteResponses.qml"
        if (section === "leads" && !leadsUpdates) return "SiteLeadsBox.qml"
        return liveBoxes[section] || ""
    }

    // What the area shows now; every service gets a fresh responses page.
    readonly property string wanted: visible && screenState ? sourceOf() + "|" + responsesId : ""

    // Made with its properties set, so a page may start its loads as it completes.
    function show() {
        content.source = ""
        if (wanted === "") return
        content.setSource(sourceOf(), { "screenState": screenState, "store": store, "navigator": navigator,
                                        "textScale": textScale })
    }
    onWantedChanged: show()
    Component.onCompleted: show()

    Loader {
        id: content
        objectName: "boxContent"
        anchors.fill: parent
        onLoaded: item.textScale = Qt.binding(function() { return area.textScale })
    }
}
