import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The composer: the reply or edit bar over the input row, or the recording row
// while a voice message is recorded. Its rules live in ComposerState.
Item {
    id: composer
    objectName: "composer"

    property QtObject store: null
    property string chatId
    property real textScale: 1
    // The page that shows notices; the chat page passes itself.
    property Item host: null
    readonly property alias composerState: cs
    readonly property alias field: field

    signal sent()

    implicitHeight: column.implicitHeight + 16

    function setText(text) { cs.setText(text) }
    function takeFocus() { field.forceActiveFocus() }

    ComposerState {
        id: cs
        store: composer.store
        chatId: composer.chatId
        onTextSet: function(text) {
            field.text = text
            field.select(text.length, text.length)
            field.forceActiveFocus()
        }
        onTextCleared: field.text = ""
        onSent: composer.sent()
    }
    Component.onCompleted: cs.begin(composer.host ? composer.host : composer)
    Component.onDestruction: cs.end()

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        spacing: 6

        // The reply or edit bar.
        Rectangle {
            objectName: "composerBar"
            Layout.fillWidth: true
            visible: cs.hasBar && !cs.recording
            implicitHeight: 54
            radius: 10
            color: "#ffffff"
            clip: true
            Rectangle { width: 4; height: parent.height; color: cs.barColor }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 4
                spacing: 10
                Icon {
                    name: cs.editing ? "pencil" : "reply"
                    size: 20
                    color: cs.barColor
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "barTitle"
                        Layout.fillWidth: true
                        text: cs.barTitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: cs.barColor
                        font.pixelSize: Math.round(13.5 * composer.textScale)
                        font.weight: Font.DemiBold
                    }
                    Text {
                        objectName: "barLine"
                        Layout.fillWidth: true
                        text: cs.barLine
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: "#667781"
                        font.pixelSize: Math.round(13 * composer.textScale)
                    }
                }
                ToolButton {
                    objectName: "barClose"
                    ToolTip.visible: hovered
                    ToolTip.text: "Close"
                    contentItem: Item { implicitWidth: 22; implicitHeight: 22; Icon { anchors.centerIn: parent; name: "close"; size: 18; color: "#54656f" } }
                    background: Rectangle { radius: 16; color: parent.hovered ? "#f0f2f5" : "transparent" }
                    onClicked: cs.closeBar()
                }
            }
        }

        RowLayout {
        Layout.fillWidth: true
        spacing: 8

        // The recording row; the action button at its end sends.
        RowLayout {
            objectName: "recordRow"
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            visible: cs.recording
            spacing: 10
            RoundButton {
                objectName: "recCancel"
                implicitWidth: 44; implicitHeight: 44
                ToolTip.visible: hovered
                ToolTip.text: "Cancel"
                background: Rectangle { radius: 22; color: parent.hovered ? "#fde8ec" : "transparent" }
                contentItem: Item { Icon { anchors.centerIn: parent; name: "trash"; color: "#ea0038" } }
                onClicked: cs.recEnd(false)
            }
            Rectangle {
                objectName: "recDot"
                width: 10; height: 10; radius: 5
                color: "#ea0038"
                SequentialAnimation on opacity {
                    running: cs.recording
                    loops: Animation.Infinite
                    NumberAnimation { to: 0.25; duration: 600 }
                    NumberAnimation { to: 1; duration: 600 }
                }
            }
            Text {
                objectName: "recTime"
                text: cs.recTime
                color: "#111b21"
                font.pixelSize: Math.round(15 * composer.textScale)
            }
            // The level meter as 40 bars, the newest on the right.
            Row {
                objectName: "recWave"
                Layout.preferredHeight: 30
                spacing: 2
                Repeater {
                    model: cs.recWave
                    Rectangle {
                        required property int modelData
                        anchors.verticalCenter: parent.verticalCenter
                        width: 2.5
                        radius: 1.25
                        height: modelData
                        color: modelData > 4 ? "#00a884" : "#aebac1"
                    }
                }
            }
            Text {
                objectName: "recLabel"
                Layout.fillWidth: true
                text: "Recording …"
                elide: Text.ElideRight
                color: "#667781"
                font.pixelSize: Math.round(14 * composer.textScale)
            }
        }

            Rectangle {
                objectName: "inputBox"
                visible: !cs.recording
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBottom
                implicitHeight: Math.max(48, Math.min(150, scroller.implicitHeight + 8))
                radius: 24
                color: "#ffffff"
                border.color: field.activeFocus ? "#cfe9e1" : "#e4e8ea"

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: cs.editing ? 8 : 4
                    anchors.rightMargin: 6
                    spacing: 0
                    ToolButton {
                        objectName: "attachButton"
                        Layout.alignment: Qt.AlignBottom
                        Layout.bottomMargin: 2
                        visible: !cs.editing
                        enabled: cs.ready && !cs.picking
                        opacity: enabled ? 1 : 0.4
                        ToolTip.visible: hovered
                        ToolTip.text: "Attach"
                        background: Rectangle { radius: 20; color: parent.hovered ? "#f0f2f5" : "transparent" }
                        contentItem: Item { implicitWidth: 28; implicitHeight: 28; Icon { anchors.centerIn: parent; name: "add"; size: 24; color: "#54656f" } }
                        onClicked: cs.attach()
                    }
                    ScrollView {
                        id: scroller
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        // One line, growing to five, then scrolling.
                        implicitHeight: Math.min(field.implicitHeight, field.lineHeight * 5 + field.topPadding + field.bottomPadding)
                        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                        TextArea {
                            id: field
                            objectName: "composerField"
                            readonly property real lineHeight: fontMetrics.height
                            placeholderText: "Type a message"
                            placeholderTextColor: "#8696a0"
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            color: "#111b21"
                            font.pixelSize: Math.round(15 * composer.textScale)
                            topPadding: 12
                            bottomPadding: 12
                            leftPadding: 6
                            background: null
                            FontMetrics { id: fontMetrics; font: field.font }
                            property bool fixing: false
                            onTextChanged: {
                                if (fixing) return
                                fixing = true
                                if (length > cs.maxChars) {
                                    // Input beyond the limit is refused.
                                    const at = cursorPosition
                                    text = text.slice(0, cs.maxChars)
                                    cursorPosition = Math.min(at, length)
                                } else if (cursorPosition > 0 && cs.startsSentence(text, cursorPosition - 1)) {
                                    const at = cursorPosition
                                    text = text.slice(0, at - 1) + text.charAt(at - 1).toUpperCase() + text.slice(at)
                                    cursorPosition = at
                                }
                                fixing = false
                                cs.edited(text)
                            }
                        }
                    }
                    ToolButton {
                        objectName: "photoButton"
                        Layout.alignment: Qt.AlignBottom
                        Layout.bottomMargin: 2
                        visible: !cs.editing && !cs.hasText
                        enabled: cs.ready && !cs.picking
                        opacity: enabled ? 1 : 0.4
                        ToolTip.visible: hovered
                        ToolTip.text: "Photo"
                        background: Rectangle { radius: 20; color: parent.hovered ? "#f0f2f5" : "transparent" }
                        contentItem: Item { implicitWidth: 28; implicitHeight: 28; Icon { anchors.centerIn: parent; name: "camera"; color: "#54656f" } }
                        onClicked: cs.pick()
                    }
                }
            }

            // Send, record (hold to talk, or tap for the recording row), or confirm an edit.
            Rectangle {
                id: actionButton
                objectName: "actionButton"
                Layout.alignment: Qt.AlignBottom
                readonly property bool active: cs.recording || cs.actionEnabled
                readonly property string symbol: cs.recording ? "send" : cs.action
                implicitWidth: 48; implicitHeight: 48; radius: 24
                color: !active ? "#b6ddd2" : actionArea.pressed ? "#008069" : "#00a884"
                Icon {
                    id: actionIcon
                    anchors.centerIn: parent
                    name: actionButton.symbol === "check" ? "tick" : actionButton.symbol
                    color: "#ffffff"
                    size: 24
                    Behavior on name {
                        SequentialAnimation {
                            NumberAnimation { target: actionIcon; property: "scale"; to: 0.4; duration: 90 }
                            PropertyAction { target: actionIcon; property: "name" }
                            NumberAnimation { target: actionIcon; property: "scale"; to: 1; duration: 90 }
                        }
                    }
                }
                // After a press the pointer still rests here: the tip waits until it
                // leaves and comes back, so it never covers the message just sent.
                ToolTip.visible: actionArea.containsMouse && !actionArea.tipSpent
                                 && (cs.recording || cs.action === "mic" && active)
                ToolTip.delay: 500
                ToolTip.text: cs.recording ? "Send" : "Hold to record, or tap"
                MouseArea {
                    id: actionArea
                    anchors.fill: parent
                    hoverEnabled: true
                    property double pressedAt: 0
                    property bool startedHere: false
                    property bool tipSpent: false
                    onContainsMouseChanged: if (!containsMouse) tipSpent = false
                    onPressed: {
                        tipSpent = true
                        pressedAt = Date.now()
                        startedHere = !cs.recording && cs.action === "mic" && cs.actionEnabled
                        if (startedHere) cs.recStart()
                    }
                    onReleased: {
                        if (startedHere) {
                            // Held: letting go sends. A short tap leaves the recording row up.
                            if (Date.now() - pressedAt >= cs.holdMs) cs.recEnd(true)
                        } else if (cs.recording) {
                            cs.recEnd(true)
                        } else if (cs.press(field.text)) {
                            field.text = ""
                        }
                        startedHere = false
                    }
                }
            }
        }
    }
}
