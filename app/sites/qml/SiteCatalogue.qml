import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The dashboard catalogue: the search field, then the B2B and B2C sections as
// grids of fixed-size service and group cards. A service card opens the form
// assistant or the service's page; a group card opens the group dialog. Pulling
// the list loads the live lists again.
Item {
    id: box
    objectName: "catalogueBox"

    property QtObject screenState: null
    property QtObject store: null
    property QtObject navigator: null
    property real textScale: 1

    SiteCatalogueState {
        id: cat
        objectName: "catalogueState"
        screenState: box.screenState
        onCloseGroup: groupDialog.close()
    }
    Component.onCompleted: cat.built(box)

    readonly property var sections: cat.loaded ? cat.sections(list.width - 24, box.textScale) : []

    // The search stays put above the grid, so typing never loses the field.
    Rectangle {
        id: searchBox
        x: 12
        y: 8
        z: 1
        width: parent.width - 24
        height: Math.round(44 * box.textScale)
        radius: height / 2
        color: "white"
        border.color: "#E2E8F0"
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 8
            Text {
                text: "🔍"
                textFormat: Text.PlainText
                font.pixelSize: Math.round(14 * box.textScale)
                color: "#64748B"
            }
            TextField {
                id: search
                objectName: "catalogueSearch"
                Layout.fillWidth: true
                placeholderText: "Search services, shops, places"
                text: cat.query
                background: null
                font.pixelSize: Math.round(14 * box.textScale)
                onTextEdited: cat.query = text
            }
        }
    }
    ListView {
        id: list
        objectName: "catalogueList"
        anchors.fill: parent
        anchors.topMargin: searchBox.y + searchBox.height + 4
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        onDragEnded: if (verticalOvershoot < -70) cat.reload()
        model: box.sections
        header: Column {
            width: list.width
            topPadding: 8
            bottomPadding: 8
            spacing: 8
            Spinner {
                objectName: "catalogueSpinner"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !cat.loaded && cat.error === ""
                color: "#00a884"
            }
            Text {
                objectName: "catalogueError"
                visible: !cat.loaded && cat.error !== ""
                width: parent.width
                topPadding: 80
                horizontalAlignment: Text.AlignHCenter
                text: cat.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Math.round(14 * box.textScale)
                color: "#667781"
            }
            Text {
                objectName: "catalogueEmpty"
                visible: cat.loaded && cat.emptyText !== ""
                width: parent.width
                topPadding: 60
                horizontalAlignment: Text.AlignHCenter
                text: cat.emptyText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Math.round(14 * box.textScale)
                color: "#667781"
            }
        }
        delegate: Column {
            id: sec
            required property var modelData
            required property int index
            x: 12
            width: list.width - 24
            spacing: 10
            topPadding: index > 0 ? 16 : 0
            bottomPadding: 12
            Row {
                visible: sec.modelData.title !== ""
                spacing: 8
                SiteAudienceTag {
                    visible: sec.modelData.b2b
                    b2b: true
                    textScale: box.textScale
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "catalogueSection"
                    text: sec.modelData.title
                    textFormat: Text.PlainText
                    font.family: "Poppins"
                    font.pixelSize: Math.round(16 * box.textScale)
                    font.weight: Font.Black
                    color: "#0F172A"
                }
            }
            Flow {
                width: parent.width
                spacing: 10
                Repeater {
                    model: sec.modelData.cards
                    SiteCatalogueCard {
                        required property var modelData
                        width: sec.modelData.cardWidth
                        height: sec.modelData.cardHeight
                        card: modelData
                        store: box.store
                        textScale: box.textScale
                        onTapped: {
                            if (modelData.kind === "group") {
                                groupDialog.show(modelData.entry, modelData.palette)
                            } else {
                                cat.go(modelData.entry, box, false)
                            }
                        }
                    }
                }
            }
        }
        footer: Item { width: 1; height: 16 }
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
    }

    Spinner {
        objectName: "catalogueRefreshSpinner"
        visible: cat.refreshing
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
    }

    SiteGroupDialog {
        id: groupDialog
        catalogue: cat
        store: box.store
        textScale: box.textScale
        context: box
    }
}
