import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The chat's footer: the upper chips (languages, answers to change or the
// question's options), the lower chips (done, choose, date, time, skip, help or
// no change) and the input line with the mic and send buttons.
FocusScope {
    id: footer
    objectName: "ilsenaFooter"

    required property IlsenaWindow form
    property real textScale: 1

    implicitHeight: form.conversing ? column.implicitHeight + 16 : 0

    Rectangle {
        anchors.fill: parent
        visible: footer.form.conversing
        radius: 18
        color: "#f0f2f5"
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: parent.radius
            color: parent.color
        }
    }

    ColumnLayout {
        id: column
        visible: footer.form.conversing
        x: 10
        y: 8
        width: footer.width - 20
        spacing: 8

        // The upper row: wraps, at most 140 high and scrolls beyond; centred
        // while the languages are offered.
        Flickable {
            id: upper
            objectName: "ilsenaUpperChips"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(140, upperFlow.implicitHeight)
            visible: footer.form.upperChips.length > 0
            contentHeight: upperFlow.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            Flow {
                id: upperFlow
                width: upper.width
                spacing: 8
                // Centring a wrapped row: the free room of the first line, halved.
                leftPadding: footer.form.upperCentred ? Math.max(0, (upper.width - upperWidth) / 2) : 0
                readonly property real upperWidth: {
                    let w = 0
                    for (let i = 0; i < upperRepeater.count; ++i) {
                        const c = upperRepeater.itemAt(i)
                        if (c) w += c.implicitWidth + (i ? spacing : 0)
                    }
                    return w
                }
                Repeater {
                    id: upperRepeater
                    model: footer.form.upperChips
                    IlsenaChip {
                        required property var modelData
                        label: modelData.label
                        code: modelData.code
                        look: modelData.look
                        textScale: footer.textScale
                        onTapped: (code, label) => footer.form.chip(code, label)
                    }
                }
            }
        }

        Flow {
            objectName: "ilsenaLowerChips"
            Layout.fillWidth: true
            visible: footer.form.lowerChips.length > 0
            spacing: 8
            Repeater {
                model: footer.form.lowerChips
                IlsenaChip {
                    required property var modelData
                    label: modelData.label
                    code: modelData.code
                    look: modelData.look
                    textScale: footer.textScale
                    onTapped: (code, label) => footer.form.chip(code, label)
                }
            }
        }

        RowLayout {
            objectName: "ilsenaInputRow"
            Layout.fillWidth: true
            visible: footer.form.inputShown
            spacing: 8

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: footer.form.inputKind === "multiline"
                                        ? Math.min(area.implicitHeight, 4 * area.font.pixelSize * 1.4 + 20) : 44
                radius: 22
                color: "#ffffff"
                border.color: line.activeFocus || area.activeFocus ? "#008069" : "#d1d7db"

                TextField {
                    id: line
                    objectName: footer.form.inputKind === "multiline" ? "" : "ilsenaInput"
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    visible: footer.form.inputKind !== "multiline"
                    focus: visible
                    placeholderText: footer.form.hint
                    placeholderTextColor: "#8696a0"
                    font.family: "Inter"
                    font.pixelSize: Math.round(14.5 * footer.textScale)
                    color: "#111b21"
                    background: Item {}
                    inputMethodHints: footer.form.inputKind === "phone" ? Qt.ImhDialableCharactersOnly
                                    : footer.form.inputKind === "email" ? Qt.ImhEmailCharactersOnly : Qt.ImhNone
                    onTextEdited: footer.form.setInput(text)
                    onAccepted: footer.form.send()
                }
                ScrollView {
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    anchors.rightMargin: 6
                    visible: footer.form.inputKind === "multiline"
                    TextArea {
                        id: area
                        objectName: footer.form.inputKind === "multiline" ? "ilsenaInput" : ""
                        focus: visible
                        placeholderText: footer.form.hint
                        placeholderTextColor: "#8696a0"
                        wrapMode: TextEdit.Wrap
                        font.family: "Inter"
                        font.pixelSize: Math.round(14.5 * footer.textScale)
                        color: "#111b21"
                        background: Item {}
                        inputMethodHints: Qt.ImhMultiLine
                        onTextChanged: if (text !== footer.form.input) footer.form.setInput(text)
                        // Enter sends; Shift+Enter starts a new line.
                        Keys.onReturnPressed: (e) => {
                            if (e.modifiers & Qt.ShiftModifier) { e.accepted = false; return }
                            footer.form.send()
                        }
                        Keys.onEnterPressed: footer.form.send()
                    }
                }
                // Cleared, filled by dictation: the field follows the conversation's text.
                Connections {
                    target: footer.form
                    function onChanged() {
                        if (line.text !== footer.form.input) line.text = footer.form.input
                        if (area.text !== footer.form.input) area.text = footer.form.input
                    }
                }
            }

            IlsenaRoundButton {
                objectName: "ilsenaMic"
                iconName: "mic"
                stop: footer.form.handsFree
                fill: footer.form.handsFree ? "#fdecea" : "#ffffff"
                onClicked: footer.form.mic()
            }
            IlsenaRoundButton {
                objectName: "ilsenaSend"
                iconName: "send"
                fill: "#008069"
                ink: "#ffffff"
                onClicked: footer.form.send()
            }
        }
    }
}
