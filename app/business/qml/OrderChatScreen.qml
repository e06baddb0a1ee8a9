import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Quelmo

// The chat of one order, inside the centred popup: header, the band of the order
// panel, the conversation and the composer. Its rules live in OrderChatScreenState.
Item {
    id: page
    objectName: "orderChatScreen"

    required property QtObject store
    required property var order
    // Set by the popup it is shown in.
    property Item popup: null
    readonly property alias screenState: st

    implicitWidth: 580
    implicitHeight: 700

    OrderChatScreenState {
        id: st
        store: page.store
        order: page.order
        onDraftSet: function(text) {
            if (field.text !== text) field.text = text
        }
        onScrollToEnd: function(jump) { scroller.request(jump) }
    }
    Component.onCompleted: st.begin(page, list)
    Component.onDestruction: st.end()

    // Scrolls the conversation to its end once the next frame is out.
    QtObject {
        id: scroller
        property bool pending: false
        property bool jump: false
        function request(j) {
            jump = jump || j
            pending = true
            if (page.Window.window) page.Window.window.update()
        }
        function run() {
            if (!pending) return
            pending = false
            const j = jump
            jump = false
            const target = Math.max(list.originY, list.originY + list.contentHeight - list.height)
            if (j) {
                toEnd.stop()
                list.positionViewAtEnd()
            } else {
                toEnd.stop()
                toEnd.from = list.contentY
                toEnd.to = target
                toEnd.start()
            }
        }
    }
    Connections {
        target: page.Window.window
        function onFrameSwapped() { scroller.run() }
    }
    NumberAnimation {
        id: toEnd
        target: list
        property: "contentY"
        duration: 220
        easing.type: Easing.OutCubic
        onFinished: list.positionViewAtEnd()
    }

    // ---- header
    Rectangle {
        id: header
        objectName: "orderChatHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 60
        color: "#ffffff"

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 8
            spacing: 12
            Rectangle {
                objectName: "orderChatBadge"
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                radius: 20
                color: Ui.colorOf(st.title)
                Text {
                    anchors.centerIn: parent
                    text: st.badge
                    textFormat: Text.PlainText
                    color: "#ffffff"
                    font.family: "Inter"
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                Text {
                    objectName: "orderChatTitle"
                    Layout.fillWidth: true
                    text: st.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: "#111b21"
                    font.family: "Inter"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "orderChatSubtitle"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: st.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: "#667781"
                    font.family: "Inter"
                    font.pixelSize: 13
                }
            }
            ToolButton {
                id: closeButton
                objectName: "orderChatClose"
                implicitWidth: 40
                implicitHeight: 40
                background: Rectangle { radius: 20; color: closeButton.hovered ? "#f0f2f5" : "transparent" }
                contentItem: Item { Icon { anchors.centerIn: parent; name: "close"; size: 20; color: "#54656f" } }
                onClicked: if (page.popup) page.popup.close()
                HoverTip { target: closeButton; text: "Close" }
            }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#e9edef" }
    }

    // ---- body
    Rectangle {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        color: "#efeae2"

        Spinner {
            objectName: "orderChatSpinner"
            anchors.centerIn: parent
            width: 28
            height: 28
            visible: !st.loaded && st.error === ""
        }
        Text {
            objectName: "orderChatError"
            anchors.centerIn: parent
            width: parent.width - 48
            visible: !st.loaded && st.error !== ""
            text: st.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "#54656f"
            font.family: "Inter"
            font.pixelSize: 14
        }

        ColumnLayout {
            anchors.fill: parent
            visible: st.loaded
            spacing: 0

            // The order panel in its band, with the chevron that folds it.
            Rectangle {
                id: band
                objectName: "orderBand"
                Layout.fillWidth: true
                readonly property real maxHeight: body.height * (body.height < 420 ? 0.28 : 0.42)
                Layout.preferredHeight: Math.min(maxHeight, bandColumn.implicitHeight)
                color: "#fbfaf7"
                clip: true
                Flickable {
                    anchors.fill: parent
                    contentHeight: bandColumn.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds
                    interactive: contentHeight > height
                    // A tap on the panel folds or opens it; its buttons keep their own taps.
                    MouseArea {
                        objectName: "orderBandTap"
                        width: parent.width
                        height: bandColumn.implicitHeight
                        onClicked: st.flipStrip()
                    }
                    Column {
                        id: bandColumn
                        width: parent.width
                        // The order panel; it reads the page's state.
                        Loader {
                            id: dealStrip
                            objectName: "dealStrip"
                            width: parent.width
                            property QtObject chatState: st
                            property QtObject store: page.store
                            Component.onCompleted: setSource("qrc:/quel/qml/DealStrip.qml",
                                                             { chatState: st, store: page.store })
                        }
                        Item {
                            objectName: "orderBandChevron"
                            width: parent.width
                            height: 18
                            Icon {
                                anchors.centerIn: parent
                                name: "chevron"
                                size: 16
                                color: "#8696a0"
                                rotation: st.stripOpen ? -90 : 90
                            }
                        }
                    }
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#e9edef" }
            }

            ListView {
                id: list
                objectName: "orderMessages"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: st.messages
                boundsBehavior: Flickable.StopAtBounds
                bottomMargin: 8
                header: Item {
                    width: list.width
                    height: note.implicitHeight + 28
                    Rectangle {
                        anchors.centerIn: parent
                        width: Math.min(list.width - 48, note.implicitWidth + 24)
                        height: note.implicitHeight + 12
                        radius: 8
                        color: "#fff5c4"
                        Text {
                            id: note
                            objectName: "orderE2eNote"
                            anchors.centerIn: parent
                            width: Math.min(list.width - 72, implicitWidth)
                            text: "🔒 Messages are end-to-end encrypted. Only the two of you can read them — not even Brovenhal."
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            color: "#54656f"
                            font.family: "Inter"
                            font.pixelSize: 12
                        }
                    }
                }
                delegate: OrderMessageRow {
                    chatState: st
                    windowWidth: page.Window.window ? page.Window.window.width : page.width
                }
            }

            // ---- foot
            Rectangle {
                objectName: "orderFoot"
                Layout.fillWidth: true
                Layout.preferredHeight: st.chatOpen ? composerRow.implicitHeight + 16 : closedLine.implicitHeight + 24
                color: "#f0f2f5"

                Text {
                    id: closedLine
                    objectName: "orderClosedLine"
                    anchors.centerIn: parent
                    width: parent.width - 32
                    visible: !st.chatOpen
                    text: st.closedText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: "#54656f"
                    font.family: "Inter"
                    font.pixelSize: 14
                }

                RowLayout {
                    id: composerRow
                    objectName: "orderComposer"
                    visible: st.chatOpen
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 8
                    spacing: 8

                    // While recording: Cancel, the red dot, the time and "Recording…".
                    RowLayout {
                        objectName: "orderRecordRow"
                        visible: st.recording
                        Layout.fillWidth: true
                        Layout.preferredHeight: 46
                        spacing: 10
                        ToolButton {
                            id: cancelButton
                            objectName: "orderRecordCancel"
                            implicitHeight: 40
                            background: Rectangle { radius: 20; color: cancelButton.hovered ? "#fde8ec" : "transparent" }
                            contentItem: RowLayout {
                                spacing: 6
                                Icon { name: "bin"; size: 20; color: "#ea0038" }
                                Text { text: "Cancel"; color: "#ea0038"; font.family: "Inter"; font.pixelSize: 14 }
                            }
                            onClicked: st.stopRecording(true)
                        }
                        Rectangle { objectName: "orderRecordDot"; width: 10; height: 10; radius: 5; color: "#ea0038" }
                        Text {
                            objectName: "orderRecordTime"
                            text: st.recordTime
                            color: "#111b21"
                            font.family: "Inter"
                            font.pixelSize: 15
                        }
                        Text {
                            Layout.fillWidth: true
                            text: "Recording…"
                            color: "#667781"
                            font.family: "Inter"
                            font.pixelSize: 14
                        }
                    }

                    Rectangle {
                        objectName: "orderInputBox"
                        visible: !st.recording
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignBottom
                        implicitHeight: Math.max(46, fieldScroll.implicitHeight + 10)
                        radius: 23
                        color: "#ffffff"
                        border.color: field.activeFocus ? "#cfe9e1" : "#e4e8ea"
                        ScrollView {
                            id: fieldScroll
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            anchors.topMargin: 5
                            anchors.bottomMargin: 5
                            // 1 to 5 lines; longer texts scroll.
                            implicitHeight: Math.min(field.implicitHeight, 5 * field.lineHeightPx + field.topPadding + field.bottomPadding)
                            TextArea {
                                id: field
                                objectName: "orderField"
                                readonly property real lineHeightPx: fontMetrics.lineSpacing
                                placeholderText: "Type a message"
                                placeholderTextColor: "#8696a0"
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                                color: "#111b21"
                                font.family: "Inter"
                                font.pixelSize: 15
                                background: null
                                focus: true
                                onTextChanged: if (st.draft !== text) st.draft = text
                                FontMetrics { id: fontMetrics; font: field.font }
                            }
                        }
                    }

                    RoundButton {
                        id: actionButton
                        objectName: "orderAction"
                        Layout.alignment: Qt.AlignBottom
                        implicitWidth: 46
                        implicitHeight: 46
                        enabled: st.action !== "busy"
                        background: Rectangle { radius: 23; color: "#00a884" }
                        contentItem: Item {
                            Spinner { anchors.centerIn: parent; visible: st.action === "busy"; color: "#ffffff" }
                            Icon {
                                anchors.centerIn: parent
                                visible: st.action !== "busy"
                                name: st.action === "send" ? "send" : "mic"
                                color: "#ffffff"
                                size: 22
                            }
                        }
                        onClicked: st.press()
                    }
                }
            }
        }
    }
}
