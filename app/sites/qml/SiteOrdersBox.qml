import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The Orders box: "Customers" and "My payments" with how many orders wait for
// the user, the payments due with "Pay now", the Pending / Completed / Cancelled
// chips and the cards of the chosen state, newest first. Pulling the list loads
// the live lists again.
Item {
    id: box
    objectName: "ordersBox"

    property QtObject screenState: null
    property QtObject store: null
    property QtObject navigator: null
    property real textScale: 1

    SiteOrdersState {
        id: ord
        screenState: box.screenState
    }
    readonly property var view: ord.view

    Spinner {
        objectName: "ordersSpinner"
        anchors.centerIn: parent
        visible: !ord.loaded && ord.error === ""
        color: "#00a884"
    }

    ListView {
        id: list
        objectName: "ordersList"
        anchors.fill: parent
        visible: ord.loaded || ord.error !== ""
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        model: ord.loaded ? ord.cards : []
        spacing: 10
        onDragEnded: if (verticalOvershoot < -70) ord.reload()
        // The head is the list's header: when it grows or shrinks (the payments
        // due come with "My payments") the view keeps its old content position
        // and the head's top slides under the box bar. A list that stood at its
        // top stays at its top.
        property real topSeen: 0
        onOriginYChanged: {
            if (!moving && contentY <= topSeen + 1) contentY = originY
            topSeen = originY
        }
        header: Column {
            width: list.width
            spacing: 10
            bottomPadding: 10
            topPadding: 8

            // Never loaded: the error alone, centred.
            Text {
                objectName: "ordersError"
                visible: !ord.loaded && ord.error !== ""
                width: parent.width
                topPadding: 120
                horizontalAlignment: Text.AlignHCenter
                text: ord.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Math.round(14 * box.textScale)
                color: "#667781"
            }

            // The sides.
            Row {
                visible: ord.loaded
                x: 12
                width: parent.width - 24
                spacing: 8
                readonly property int buttons: box.view.receivedButton ? 2 : 1
                SideButton {
                    visible: box.view.receivedButton === true
                    width: (parent.width - parent.spacing * (parent.buttons - 1)) / parent.buttons
                    side: "received"
                    label: "Customers"
                    glyph: "🏪"
                    needs: box.view.needsReceived || 0
                }
                SideButton {
                    width: (parent.width - parent.spacing * (parent.buttons - 1)) / parent.buttons
                    side: "placed"
                    label: "My payments"
                    glyph: "🧾"
                    needs: box.view.needsPlaced || 0
                }
            }

            // Payments due.
            Rectangle {
                objectName: "ordersDues"
                visible: ord.loaded && (box.view.dues || []).length > 0
                x: 12
                width: parent.width - 24
                height: visible ? dueColumn.implicitHeight + 20 : 0
                radius: 14
                color: "#FEF2F2"
                border.color: "#FCA5A5"
                Column {
                    id: dueColumn
                    x: 12
                    y: 10
                    width: parent.width - 24
                    spacing: 8
                    Text {
                        text: "❗ Payment due"
                        textFormat: Text.PlainText
                        font.pixelSize: Math.round(14 * box.textScale)
                        font.weight: Font.Bold
                        color: "#991B1B"
                    }
                    Repeater {
                        model: box.view.dues || []
                        RowLayout {
                            required property var modelData
                            width: dueColumn.width
                            spacing: 8
                            Text {
                                objectName: "dueLine_" + modelData.id
                                Layout.fillWidth: true
                                text: modelData.line
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: Math.round(13 * box.textScale)
                                color: "#7F1D1D"
                            }
                            AbstractButton {
                                objectName: "payNow_" + modelData.id
                                implicitWidth: payText.implicitWidth + 24
                                implicitHeight: Math.round(30 * box.textScale)
                                onClicked: ord.chat(modelData.id, box)
                                background: Rectangle { radius: height / 2; color: "#DC2626" }
                                contentItem: Text {
                                    id: payText
                                    text: "Pay now"
                                    textFormat: Text.PlainText
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    font.pixelSize: Math.round(13 * box.textScale)
                                    font.weight: Font.Bold
                                    color: "white"
                                }
                            }
                        }
                    }
                    Text {
                        width: parent.width
                        text: "🔒 Pay first, then you can request a new service."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Math.round(12 * box.textScale)
                        color: "#991B1B"
                    }
                }
            }

            // The state chips.
            Flickable {
                visible: ord.loaded
                x: 12
                width: parent.width - 24
                height: chipRow.height
                contentWidth: chipRow.width
                flickableDirection: Flickable.HorizontalFlick
                clip: true
                Row {
                    id: chipRow
                    spacing: 8
                    Repeater {
                        model: box.view.chips || []
                        AbstractButton {
                            required property var modelData
                            objectName: "stateChip_" + modelData.key
                            implicitWidth: chipContent.implicitWidth + 24
                            implicitHeight: Math.round(34 * box.textScale)
                            onClicked: ord.pickTab(modelData.key)
                            background: Rectangle {
                                radius: height / 2
                                color: modelData.on ? modelData.light : "white"
                                border.color: modelData.on ? modelData.strong : "#E2E8F0"
                                border.width: modelData.on ? 1.5 : 1
                            }
                            contentItem: Row {
                                id: chipContent
                                spacing: 6
                                anchors.centerIn: parent
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modelData.label
                                    textFormat: Text.PlainText
                                    font.pixelSize: Math.round(13 * box.textScale)
                                    font.weight: Font.DemiBold
                                    color: modelData.on ? modelData.dark : "#475569"
                                }
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.max(height, countText.implicitWidth + 10)
                                    height: Math.round(20 * box.textScale)
                                    radius: height / 2
                                    color: modelData.on ? modelData.strong : "#E2E8F0"
                                    Text {
                                        id: countText
                                        objectName: "stateCount_" + modelData.key
                                        anchors.centerIn: parent
                                        text: modelData.count
                                        textFormat: Text.PlainText
                                        font.pixelSize: Math.round(11 * box.textScale)
                                        font.weight: Font.Bold
                                        color: modelData.on ? "white" : "#475569"
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "ordersErrorLine"
                visible: ord.loaded && (box.view.errorLine || "") !== ""
                x: 16
                width: parent.width - 32
                text: box.view.errorLine || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Math.round(12 * box.textScale)
                color: "#667781"
            }
            Text {
                objectName: "ordersEmpty"
                visible: ord.loaded && (box.view.emptyText || "") !== ""
                width: parent.width
                topPadding: 30
                horizontalAlignment: Text.AlignHCenter
                text: box.view.emptyText || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Math.round(14 * box.textScale)
                color: "#667781"
            }
        }
        delegate: SiteOrderCard {
            required property var modelData
            x: 12
            width: list.width - 24
            card: modelData
            orders: ord
            textScale: box.textScale
        }
        footer: Item { width: 1; height: 16 }
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
    }

    Spinner {
        objectName: "ordersRefreshSpinner"
        visible: ord.refreshing
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
    }

    component SideButton: AbstractButton {
        id: sb
        property string side
        property string label
        property string glyph
        property int needs: 0
        readonly property bool on: box.view.shownSide === side
        objectName: "side_" + side
        implicitHeight: Math.round(44 * box.textScale)
        onClicked: ord.pickSide(side)
        background: Rectangle {
            radius: 14
            color: sb.on ? "#00A884" : "white"
            border.color: sb.on ? "#00A884" : "#E2E8F0"
            Behavior on color { ColorAnimation { duration: 200 } }
        }
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: sb.glyph
                    textFormat: Text.PlainText
                    font.pixelSize: Math.round(15 * box.textScale)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: sb.label
                    textFormat: Text.PlainText
                    font.pixelSize: Math.round(14 * box.textScale)
                    font.weight: Font.DemiBold
                    color: sb.on ? "white" : "#1F2937"
                }
                Rectangle {
                    visible: sb.needs > 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(height, needsText.implicitWidth + 10)
                    height: Math.round(20 * box.textScale)
                    radius: height / 2
                    color: sb.on ? "white" : "#F59E0B"
                    Text {
                        id: needsText
                        objectName: "needs_" + sb.side
                        anchors.centerIn: parent
                        text: sb.needs
                        textFormat: Text.PlainText
                        font.pixelSize: Math.round(11 * box.textScale)
                        font.weight: Font.Bold
                        color: sb.on ? "#00A884" : "white"
                    }
                }
            }
        }
    }
}
