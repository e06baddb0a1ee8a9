import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// One lead in the centred popup: the message, a card per answer slot with its
// page images and three boxes, Save and Finish.
Item {
    id: sheet
    objectName: "leadSheet"

    required property QtObject store
    required property var lead
    property Item popup: null
    readonly property LeadSheetState sheetState: st

    implicitHeight: 10000

    LeadSheetState {
        id: st
        store: sheet.store
        lead: sheet.lead
        onFinished: if (sheet.popup) sheet.popup.close(true)
    }
    Component.onCompleted: st.begin()

    component Box: TextArea {
        id: area
        required property int slot
        required property int which
        required property int limit
        property int minLines: 1
        property int maxLines: 3
        Layout.fillWidth: true
        enabled: !st.busy
        wrapMode: TextEdit.Wrap
        font.family: "Inter"
        font.pixelSize: 14
        color: "#111b21"
        topPadding: 22
        bottomPadding: 8
        leftPadding: 12
        rightPadding: 12
        readonly property real lineH: fontMetrics.lineSpacing
        implicitHeight: Math.min(Math.max(contentHeight, minLines * lineH), maxLines * lineH) + topPadding + bottomPadding
        placeholderText: ""
        FontMetrics { id: fontMetrics; font: area.font }
        Component.onCompleted: text = st.box(slot, which)
        onTextChanged: {
            // Input stops at the limit.
            if (length > limit) { remove(limit, length); return }
            st.setBox(slot, which, text)
        }
        background: Rectangle {
            radius: 10
            color: "#f0f2f5"
            border.width: 1
            border.color: area.activeFocus ? "#00a884" : "#e3e7ea"
            Text {
                x: 12
                y: 5
                text: area.label
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: 12
                color: area.activeFocus ? "#00a884" : "#667781"
            }
        }
        property string label
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- header
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: head.implicitHeight + 24
            color: "#fff8ee"
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#f0e4d0" }
            RowLayout {
                id: head
                x: 18
                y: 12
                width: parent.width - 26
                spacing: 8
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    Text {
                        objectName: "leadSheetTitle"
                        Layout.fillWidth: true
                        text: st.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: "Inter"
                        font.pointSize: 16
                        font.weight: Font.Bold
                        color: "#111b21"
                    }
                    Text {
                        objectName: "leadSheetFrom"
                        Layout.fillWidth: true
                        text: st.fromLine
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: "Inter"
                        font.pixelSize: 13
                        color: "#667781"
                    }
                }
                ToolButton {
                    objectName: "leadSheetClose"
                    implicitWidth: 36
                    implicitHeight: 36
                    onClicked: if (sheet.popup) sheet.popup.close()
                    HoverTip { text: "Close" }
                    contentItem: Icon { name: "close"; size: 20; color: "#3b4a54" }
                    background: Rectangle { radius: 18; color: parent.hovered ? "#14000000" : "transparent" }
                }
            }
        }

        // ---- body
        ListView {
            id: body
            objectName: "leadSheetBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 12
            topMargin: 14
            bottomMargin: 14
            cacheBuffer: 100000
            model: st.slotViews
            ScrollBar.vertical: ScrollBar {}
            Rectangle { z: -1; anchors.fill: parent; color: "#f5f6f7" }

            header: Column {
                width: body.width
                spacing: 12
                bottomPadding: 12
                Rectangle {
                    visible: st.message !== ""
                    x: 14
                    width: parent.width - 28
                    height: visible ? msg.implicitHeight + 24 : 0
                    radius: 12
                    color: "#ffffff"
                    border.width: 1
                    border.color: "#e3e7ea"
                    TextEdit {
                        id: msg
                        objectName: "leadSheetMessage"
                        x: 12; y: 12
                        width: parent.width - 24
                        text: st.message
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        font.family: "Inter"
                        font.pixelSize: 14
                        color: "#111b21"
                    }
                }
                Text {
                    objectName: "leadNoSlots"
                    visible: st.slotCount === 0
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "This lead has nothing to fill in. Press Finish when you have read it."
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: 14
                    color: "#667781"
                    topPadding: 20
                }
            }

            delegate: Rectangle {
                id: slotCard
                objectName: "leadSlot"
                required property var modelData
                required property int index
                readonly property bool filled: { st.filled; return st.slotFilled(index) }
                x: 14
                width: ListView.view.width - 28
                implicitHeight: slotColumn.implicitHeight + 28
                height: implicitHeight
                radius: 14
                color: "#ffffff"
                border.width: 1
                border.color: filled ? Qt.rgba(0, 0.659, 0.518, 0.4) : "#e3e7ea"

                ColumnLayout {
                    id: slotColumn
                    x: 14; y: 14
                    width: parent.width - 28
                    spacing: 10

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Rectangle {
                            objectName: "leadSlotBadge"
                            width: 22; height: 22; radius: 11
                            color: slotCard.filled ? "#00a884" : "#e9edef"
                            Text {
                                anchors.centerIn: parent
                                visible: !slotCard.filled
                                text: String(slotCard.index + 1)
                                font.family: "Inter"
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: "#54656f"
                            }
                            LineIcon {
                                anchors.centerIn: parent
                                visible: slotCard.filled
                                width: 14; height: 14
                                color: "#ffffff"
                                stroke: 2.6
                                path: "M5 12.5l4.5 4.5L19 7.5"
                            }
                        }
                        Text {
                            objectName: "leadSlotHead"
                            Layout.fillWidth: true
                            text: slotCard.modelData.head
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.family: "Inter"
                            font.pixelSize: 14
                            font.weight: Font.Bold
                            color: "#111b21"
                        }
                    }
                    Text {
                        objectName: "leadFileMessage"
                        Layout.fillWidth: true
                        visible: slotCard.modelData.fileMessage !== ""
                        text: slotCard.modelData.fileMessage
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: "Inter"
                        font.pixelSize: 13
                        color: "#3b4a54"
                    }
                    ListView {
                        objectName: "leadPageStrip"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 220
                        visible: slotCard.modelData.pages.length > 0
                        orientation: ListView.Horizontal
                        spacing: 8
                        clip: true
                        model: slotCard.modelData.pages
                        delegate: Rectangle {
                            id: pageBox
                            objectName: "leadPage"
                            required property string modelData
                            readonly property string status: picture.status
                            height: 220
                            width: picture.status === "ready" && picture.imageSize.height > 0
                                   ? Math.max(60, Math.min(420, 220 * picture.imageSize.width / picture.imageSize.height))
                                   : 160
                            radius: 10
                            color: "#f5f6f7"
                            border.width: 1
                            border.color: "#e3e7ea"
                            clip: true
                            LeadPicture {
                                id: picture
                                anchors.fill: parent
                                anchors.margins: 1
                                store: sheet.store
                                path: pageBox.modelData
                            }
                            Spinner {
                                anchors.centerIn: parent
                                width: 24; height: 24
                                visible: picture.status === "loading"
                                running: visible
                            }
                            Text {
                                objectName: "leadPageFailed"
                                anchors.centerIn: parent
                                width: 150
                                visible: picture.status === "failed"
                                text: "Page could not load"
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                horizontalAlignment: Text.AlignHCenter
                                font.family: "Inter"
                                font.pixelSize: 13
                                color: "#667781"
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: st.zoom(sheet, pageBox.modelData)
                            }
                        }
                    }
                    Box {
                        objectName: "leadBoxName"
                        slot: slotCard.index; which: 0; limit: 120
                        minLines: 1; maxLines: 3
                        label: "Name (who it is about)"
                    }
                    Box {
                        objectName: "leadBoxDescription"
                        slot: slotCard.index; which: 1; limit: 600
                        minLines: 2; maxLines: 4
                        label: "What they need"
                    }
                    Box {
                        objectName: "leadBoxThinking"
                        slot: slotCard.index; which: 2; limit: 600
                        minLines: 2; maxLines: 4
                        label: "Your thoughts"
                    }
                    Rectangle {
                        objectName: "leadEarlier"
                        Layout.fillWidth: true
                        visible: slotCard.modelData.earlier.length > 0
                        implicitHeight: earlierColumn.implicitHeight + 20
                        radius: 10
                        color: "#eef6fd"
                        Column {
                            id: earlierColumn
                            x: 12; y: 10
                            width: parent.width - 24
                            spacing: 4
                            Text {
                                text: "How others answered this page"
                                textFormat: Text.PlainText
                                font.family: "Inter"
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                color: "#0369a1"
                            }
                            Repeater {
                                model: slotCard.modelData.earlier
                                Text {
                                    required property string modelData
                                    objectName: "leadEarlierLine"
                                    width: earlierColumn.width
                                    text: modelData
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.family: "Inter"
                                    font.pixelSize: 13
                                    color: "#3b4a54"
                                }
                            }
                        }
                    }
                }
            }
        }

        // ---- bottom bar
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: bar.implicitHeight + 24
            color: "#ffffff"
            Rectangle { width: parent.width; height: 1; color: "#e3e7ea" }
            RowLayout {
                id: bar
                x: 16; y: 12
                width: parent.width - 32
                spacing: 8
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "leadCountLine"
                        text: st.countLine
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: "#111b21"
                    }
                    Text {
                        objectName: "leadStatus"
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: st.statusLine
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.family: "Inter"
                        font.pixelSize: 13
                        color: st.note === "" ? "#667781" : (st.noteIsError ? "#ea0038" : "#00a884")
                    }
                }
                Button {
                    id: saveButton
                    objectName: "leadSave"
                    visible: st.slotCount > 0
                    enabled: st.canSave
                    implicitHeight: 34
                    text: "Save"
                    leftPadding: 16
                    rightPadding: 16
                    onClicked: st.save()
                    contentItem: Text {
                        text: saveButton.text
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: saveButton.enabled ? "#008069" : "#aab4ba"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: 17
                        color: saveButton.down ? "#1400a884" : "transparent"
                        border.width: 1
                        border.color: saveButton.enabled ? "#00a884" : "#d1d7db"
                    }
                }
                Button {
                    id: finishButton
                    objectName: "leadFinish"
                    enabled: st.canFinish
                    implicitHeight: 34
                    implicitWidth: Math.max(90, finishLabel.implicitWidth + 32)
                    onClicked: st.finish(sheet)
                    contentItem: Item {
                        Text {
                            id: finishLabel
                            anchors.centerIn: parent
                            visible: !st.busy
                            text: "Finish"
                            textFormat: Text.PlainText
                            font.family: "Inter"
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: "#ffffff"
                        }
                        Spinner {
                            objectName: "leadFinishSpinner"
                            anchors.centerIn: parent
                            width: 16; height: 16
                            visible: st.busy
                            running: visible
                            color: "#ffffff"
                        }
                    }
                    background: Rectangle {
                        radius: 17
                        color: finishButton.enabled || st.busy ? (finishButton.down ? "#008f70" : "#00a884") : "#b8e6da"
                    }
                }
            }
        }
    }
}
