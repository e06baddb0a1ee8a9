import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// The Rar Uri box: what the user has to receive and to pay, from the deals of
// orders and the user's own ledger. The side switch (when both sides hold
// something), three sum tiles that choose the state shown, and that state's rows,
// newest first. Pulling the list down loads the live lists and the ledger again.
Item {
    id: box
    objectName: "khataBox"

    property QtObject screenState: null
    property QtObject store: null
    property QtObject navigator: null
    property real textScale: 1
    readonly property QtObject st: screenState
    readonly property var k: st ? st.khata : ({})

    Component.onCompleted: if (st) st.khataShown()

    // Nothing of either source yet: a spinner, or the live lists' error.
    Flickable {
        id: waiting
        objectName: "khataWaiting"
        anchors.fill: parent
        visible: !box.k.ready
        contentHeight: height + 1
        boundsBehavior: Flickable.DragAndOvershootBounds
        onDragEnded: if (verticalOvershoot < -70) box.st.reloadKhata()
        Spinner {
            objectName: "khataSpinner"
            anchors.centerIn: parent
            visible: box.k.liveError === ""
            color: "#00a884"
        }
        Text {
            objectName: "khataWaitingError"
            anchors.centerIn: parent
            width: parent.width - 48
            visible: box.k.liveError !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: box.k.liveError || ""
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: Math.round(14 * box.textScale)
            color: "#667781"
        }
    }

    component Segment: AbstractButton {
        id: seg
        property string value
        property string glyph
        readonly property bool selected: box.k.side === value
        implicitHeight: 36
        background: Rectangle {
            radius: 18
            color: seg.selected ? "#00A884" : "transparent"
        }
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 6
                SiteGlyph { anchors.verticalCenter: parent.verticalCenter; name: seg.glyph; size: 16; color: seg.selected ? "#ffffff" : "#54656f" }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: seg.text
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: Math.round(13 * box.textScale)
                    font.weight: Font.Bold
                    color: seg.selected ? "#ffffff" : "#54656f"
                }
            }
        }
        onClicked: box.st.pickDealSide(value)
    }

    ListView {
        id: list
        objectName: "khataList"
        anchors.fill: parent
        visible: !!box.k.ready
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        model: box.k.ready ? box.k.rows : []
        onDragEnded: if (verticalOvershoot < -70) box.st.reloadKhata()
        header: Column {
            width: list.width
            topPadding: 6
            spacing: 10
            // The first load of the ledger.
            ProgressBar {
                objectName: "khataLoading"
                visible: !!box.k.loadingBar
                indeterminate: true
                x: 14
                width: parent.width - 28
                height: 3
            }
            Text {
                objectName: "khataOwnError"
                visible: !!box.k.ownError
                x: 16
                width: parent.width - 32
                text: box.k.ownError || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "Inter"
                font.pixelSize: Math.round(12 * box.textScale)
                color: "#667781"
            }
            Rectangle {
                objectName: "khataSides"
                visible: !!box.k.switchShown
                x: 14
                width: parent.width - 28
                height: 44
                radius: 22
                color: "#F0F2F5"
                Row {
                    anchors.fill: parent
                    anchors.margins: 4
                    Segment { objectName: "khataSide_received"; value: "received"; glyph: "arrowin"; text: "To receive"; width: parent.width / 2 }
                    Segment { objectName: "khataSide_placed"; value: "placed"; glyph: "arrowout"; text: "To pay"; width: parent.width / 2 }
                }
            }
            Row {
                x: 14
                width: parent.width - 28
                spacing: 8
                Repeater {
                    model: box.k.tiles || []
                    delegate: Rectangle {
                        id: tile
                        required property var modelData
                        objectName: "khataTile_" + modelData.state
                        readonly property bool chosen: modelData.chosen
                        width: (parent.width - 16) / 3
                        height: 58
                        radius: 14
                        color: chosen ? modelData.colour : "#ffffff"
                        border.width: chosen ? 0 : 1.5
                        border.color: Qt.rgba(modelData.colour.r, modelData.colour.g, modelData.colour.b, 0.4)
                        Column {
                            anchors.centerIn: parent
                            width: parent.width - 12
                            spacing: 2
                            Text {
                                objectName: "khataTileLabel"
                                width: parent.width
                                height: Math.round(16 * box.textScale)
                                horizontalAlignment: Text.AlignHCenter
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 8
                                text: tile.modelData.label + " · " + tile.modelData.count
                                textFormat: Text.PlainText
                                font.family: "Inter"
                                font.pixelSize: Math.round(12 * box.textScale)
                                font.weight: Font.DemiBold
                                color: tile.chosen ? "#ffffff" : tile.modelData.colour
                            }
                            Text {
                                objectName: "khataTileSum"
                                width: parent.width
                                height: Math.round(20 * box.textScale)
                                horizontalAlignment: Text.AlignHCenter
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 8
                                text: tile.modelData.sum
                                textFormat: Text.PlainText
                                font.family: "Inter"
                                font.pixelSize: Math.round(16 * box.textScale)
                                font.weight: Font.ExtraBold
                                color: tile.chosen ? "#ffffff" : "#111b21"
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: box.st.pickKhataState(tile.modelData.state)
                        }
                    }
                }
            }
            Text {
                objectName: "khataLiveError"
                visible: !!box.k.liveError
                x: 16
                width: parent.width - 32
                text: box.k.liveError || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "Inter"
                font.pixelSize: Math.round(12 * box.textScale)
                color: "#667781"
            }
            Column {
                visible: !!box.k.empty
                width: parent.width
                topPadding: 30
                spacing: 4
                Text {
                    objectName: "khataEmpty"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: box.k.empty || ""
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: Math.round(14 * box.textScale)
                    color: "#667781"
                }
                Text {
                    objectName: "khataEmptyMore"
                    visible: !!box.k.emptyMore
                    x: 24
                    width: parent.width - 48
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: box.k.emptyMore || ""
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: Math.round(12.5 * box.textScale)
                    color: "#8696a0"
                }
            }
            Item { width: 1; height: 2 }
        }
        delegate: SiteKhataRow {
            required property var modelData
            width: list.width
            row: modelData
            screenState: box.st
            textScale: box.textScale
        }
        footer: Item { width: 1; height: 16 }
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
    }

    Spinner {
        objectName: "khataRefreshSpinner"
        visible: !!box.k.refreshing
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
    }
}
