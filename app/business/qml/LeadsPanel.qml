import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The leads panel: the user's leads with their state and progress. It loads when
// shown, when pulled down, after every lead sheet and whenever the app comes back.
Item {
    id: panel
    objectName: "leadsPanel"

    required property QtObject store
    readonly property LeadsPanelState panelState: st

    LeadsPanelState {
        id: st
        store: panel.store
    }
    Component.onCompleted: st.begin()

    Spinner {
        objectName: "leadsSpinner"
        anchors.centerIn: parent
        width: 28; height: 28
        visible: !st.loaded && st.error === ""
        running: visible
    }

    ListView {
        id: list
        objectName: "leadsList"
        anchors.fill: parent
        visible: st.loaded || st.error !== ""
        clip: true
        spacing: 10
        topMargin: 8
        bottomMargin: 12
        boundsBehavior: Flickable.DragAndOvershootBounds
        model: st.cards
        // Pulled far enough down: load again, the indicator stays until it ends.
        property bool armed: false
        onContentYChanged: if (dragging && contentY < -originY - 64) armed = true
        onDraggingChanged: if (!dragging && armed) { armed = false; st.pull() }

        header: Column {
            width: list.width
            spacing: 8
            Item {
                width: parent.width
                height: st.refreshing || list.armed ? 34 : 0
                Spinner {
                    objectName: "leadsPullIndicator"
                    anchors.centerIn: parent
                    width: 22; height: 22
                    visible: st.refreshing || list.armed
                    running: visible
                }
            }
            Text {
                objectName: "leadsError"
                width: parent.width
                visible: st.error !== ""
                text: st.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.family: "Inter"
                font.pixelSize: 13
                color: "#667781"
                topPadding: 6
                bottomPadding: 6
            }
            Text {
                objectName: "leadsEmpty"
                width: parent.width
                visible: st.loaded && st.cards.length === 0
                text: "No leads right now. New leads sent to you show here."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.family: "Inter"
                font.pixelSize: 14
                color: "#667781"
                topPadding: 24
                bottomPadding: 24
            }
        }

        delegate: LeadCard {
            required property var modelData
            required property int index
            width: ListView.view.width
            card: modelData
            onOpened: st.open(panel, index)
        }
    }
}
