import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The responses page of one service, in the My services box: a header with the
// way back, the state chips with their counts, and the cards of the chosen
// state; a card opens to show its answers, files as document links.
Item {
    id: page
    objectName: "responsesPage"

    property QtObject screenState: null
    property QtObject store: null
    property QtObject navigator: null
    property real textScale: 1
    readonly property alias responsesState: rs

    ResponsesPageState {
        id: rs
        store: page.store
        serviceId: page.screenState ? page.screenState.responsesId : ""
    }
    Component.onCompleted: rs.begin(page)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 14
            spacing: 6
            AbstractButton {
                id: back
                objectName: "responsesBack"
                implicitWidth: 38
                implicitHeight: 38
                hoverEnabled: true
                HoverTip { text: "Back to My services" }
                background: Rectangle { radius: 19; color: back.hovered ? "#ccffffff" : "transparent" }
                contentItem: Item { Icon { anchors.centerIn: parent; name: "back"; size: 20; color: "#111b21" } }
                onClicked: page.screenState.closeResponses()
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Text {
                    text: "Responses"
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: Math.round(11.5 * page.textScale)
                    color: "#667781"
                }
                Text {
                    objectName: "responsesTitle"
                    Layout.fillWidth: true
                    text: page.screenState ? page.screenState.responsesName : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: "Inter"
                    font.pixelSize: Math.round(16 * page.textScale)
                    font.weight: Font.ExtraBold
                    color: "#111b21"
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Spinner {
                objectName: "responsesSpinner"
                anchors.centerIn: parent
                visible: rs.loading
                color: "#00a884"
            }

            ListView {
                id: list
                objectName: "responsesList"
                anchors.fill: parent
                visible: !rs.loading
                clip: true
                spacing: 8
                boundsBehavior: Flickable.DragAndOvershootBounds
                onDragEnded: if (verticalOvershoot < -70) rs.reload()
                model: rs.error === "" ? rs.cards : []
                header: Column {
                    width: list.width
                    spacing: 8
                    bottomPadding: 4
                    // The state chips.
                    Flickable {
                        width: parent.width
                        height: 44
                        contentWidth: chips.implicitWidth + 28
                        clip: true
                        flickableDirection: Flickable.HorizontalFlick
                        Row {
                            id: chips
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            Repeater {
                                model: rs.tabs
                                delegate: Rectangle {
                                    required property var modelData
                                    readonly property bool chosen: rs.tab === modelData.key
                                    objectName: "chip_" + modelData.key
                                    height: 32
                                    width: chipText.implicitWidth + 26
                                    radius: 16
                                    color: chosen ? modelData.colour : "#ffffff"
                                    border.width: chosen ? 0 : 1
                                    border.color: Qt.rgba(modelData.colour.r, modelData.colour.g, modelData.colour.b, 0.35)
                                    Text {
                                        id: chipText
                                        objectName: "chipText"
                                        anchors.centerIn: parent
                                        text: modelData.label + "  " + modelData.count
                                        textFormat: Text.PlainText
                                        font.family: "Inter"
                                        font.pixelSize: Math.round(13 * page.textScale)
                                        font.weight: Font.DemiBold
                                        color: chosen ? "#ffffff" : modelData.colour
                                    }
                                    MouseArea { anchors.fill: parent; onClicked: rs.tab = modelData.key }
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "responsesError"
                        visible: rs.error !== ""
                        width: parent.width
                        topPadding: 60
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: rs.error
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: Math.round(14 * page.textScale)
                        color: "#667781"
                    }
                    Column {
                        objectName: "responsesEmpty"
                        visible: rs.error === "" && rs.empty
                        width: parent.width
                        topPadding: 60
                        spacing: 6
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: "No responses yet."
                            textFormat: Text.PlainText
                            font.family: "Inter"
                            font.pixelSize: Math.round(15 * page.textScale)
                            font.weight: Font.DemiBold
                            color: "#3b4a54"
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: "When someone fills in this service, it shows here."
                            textFormat: Text.PlainText
                            font.family: "Inter"
                            font.pixelSize: Math.round(13 * page.textScale)
                            color: "#667781"
                        }
                    }
                    Text {
                        objectName: "responsesNothing"
                        visible: rs.error === "" && !rs.empty && list.count === 0
                        width: parent.width
                        topPadding: 40
                        horizontalAlignment: Text.AlignHCenter
                        text: rs.nothingText
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: Math.round(14 * page.textScale)
                        color: "#667781"
                    }
                }
                delegate: SiteResponseCard {
                    required property var modelData
                    width: list.width
                    card: modelData
                    pageState: rs
                    store: page.store
                    textScale: page.textScale
                }
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            }

            Spinner {
                objectName: "responsesRefreshSpinner"
                visible: rs.refreshing
                anchors.horizontalCenter: parent.horizontalCenter
                y: 8
            }
        }
    }
}
