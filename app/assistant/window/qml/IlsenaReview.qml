import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The review: every answer as it will be sent, a box to say what is wrong or
// missing, the advance to pay, and the buttons to go back or send.
Item {
    id: review
    objectName: "ilsenaReview"

    required property IlsenaWindow form
    property real textScale: 1

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Flickable {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: page.implicitHeight + 24
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: page
                x: 12
                y: 12
                width: scroll.width - 24
                spacing: 12

                Text {
                    objectName: "reviewIntro"
                    Layout.fillWidth: true
                    text: review.form.t.review
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: "Inter"
                    font.pixelSize: Math.round(14 * review.textScale)
                    color: "#3b4a54"
                }

                // The answers.
                Rectangle {
                    objectName: "reviewAnswers"
                    Layout.fillWidth: true
                    implicitHeight: rows.implicitHeight + 8
                    radius: 12
                    color: "#ffffff"
                    ColumnLayout {
                        id: rows
                        x: 14
                        y: 4
                        width: parent.width - 28
                        spacing: 0
                        Repeater {
                            model: review.form.reviewRows
                            ColumnLayout {
                                required property var modelData
                                required property int index
                                Layout.fillWidth: true
                                spacing: 0
                                Rectangle {
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: 1
                                    visible: parent.index > 0
                                    color: "#e9edef"
                                }
                                RowLayout {
                                    objectName: "reviewRow_" + parent.index
                                    Layout.fillWidth: true
                                    Layout.topMargin: 8
                                    Layout.bottomMargin: 8
                                    spacing: 12
                                    Text {
                                        Layout.preferredWidth: rows.width * 0.42
                                        Layout.maximumWidth: rows.width * 0.42
                                        text: modelData.label
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        font.family: "Inter"
                                        font.pixelSize: Math.round(13.5 * review.textScale)
                                        color: "#667781"
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: rows.width * 0.58 - 12
                                        horizontalAlignment: Text.AlignRight
                                        text: modelData.value
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        font.family: "Inter"
                                        font.pixelSize: Math.round(14 * review.textScale)
                                        font.weight: Font.Medium
                                        color: "#111b21"
                                    }
                                }
                            }
                        }
                    }
                }

                // The correction box.
                Rectangle {
                    objectName: "reviewCorrection"
                    Layout.fillWidth: true
                    implicitHeight: box.implicitHeight + 24
                    radius: 12
                    color: "#ffffff"
                    border.color: "#e9edef"
                    ColumnLayout {
                        id: box
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 8
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Rectangle {
                                Layout.alignment: Qt.AlignTop
                                Layout.preferredWidth: 24
                                Layout.preferredHeight: 24
                                radius: 12
                                gradient: Gradient {
                                    orientation: Gradient.Horizontal
                                    GradientStop { position: 0.0; color: "#7c3aed" }
                                    GradientStop { position: 1.0; color: "#ec4899" }
                                }
                                Text {
                                    anchors.centerIn: parent
                                    text: "I"
                                    font.family: "Poppins"
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                    color: "#ffffff"
                                }
                            }
                            Text {
                                Layout.fillWidth: true
                                text: review.form.t.sumTitle
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.family: "Inter"
                                font.pixelSize: Math.round(14 * review.textScale)
                                font.weight: Font.DemiBold
                                color: "#111b21"
                            }
                        }
                        Text {
                            objectName: "reviewNote"
                            Layout.fillWidth: true
                            visible: review.form.reviewNote !== ""
                            text: review.form.reviewNote
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: "Inter"
                            font.pixelSize: Math.round(13.5 * review.textScale)
                            color: review.form.noteWarning ? "#b54708" : "#067647"
                        }
                        Text {
                            objectName: "reviewMissing"
                            Layout.fillWidth: true
                            visible: review.form.sumMissing !== ""
                            text: review.form.sumMissing
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: "Inter"
                            font.pixelSize: Math.round(13.5 * review.textScale)
                            color: review.form.sumMissingWarns ? "#b54708" : "#3b4a54"
                        }
                        Text {
                            objectName: "reviewFiles"
                            Layout.fillWidth: true
                            visible: review.form.sumFiles !== ""
                            text: review.form.sumFiles
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: "Inter"
                            font.pixelSize: Math.round(13.5 * review.textScale)
                            color: "#b54708"
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Rectangle {
                                Layout.fillWidth: true
                                Layout.preferredHeight: Math.min(Math.max(44, note.implicitHeight + 12), 3 * note.font.pixelSize * 1.4 + 24)
                                radius: 22
                                color: "#f0f2f5"
                                border.color: note.activeFocus ? "#008069" : "transparent"
                                ScrollView {
                                    anchors.fill: parent
                                    anchors.leftMargin: 6
                                    anchors.rightMargin: 6
                                    TextArea {
                                        id: note
                                        objectName: "reviewInput"
                                        enabled: !review.form.correcting
                                        placeholderText: review.form.hint
                                        placeholderTextColor: "#8696a0"
                                        wrapMode: TextEdit.Wrap
                                        font.family: "Inter"
                                        font.pixelSize: Math.round(14 * review.textScale)
                                        color: "#111b21"
                                        background: Item {}
                                        onTextChanged: if (text !== review.form.input) review.form.setInput(text)
                                        Keys.onReturnPressed: (e) => {
                                            if (e.modifiers & Qt.ShiftModifier) { e.accepted = false; return }
                                            review.form.send()
                                        }
                                        Keys.onEnterPressed: review.form.send()
                                        Connections {
                                            target: review.form
                                            function onChanged() { if (note.text !== review.form.input) note.text = review.form.input }
                                        }
                                    }
                                }
                            }
                            IlsenaRoundButton {
                                objectName: "reviewMic"
                                enabled: !review.form.correcting
                                iconName: "mic"
                                stop: review.form.handsFree
                                fill: review.form.handsFree ? "#fdecea" : "#ffffff"
                                onClicked: review.form.mic()
                            }
                            IlsenaRoundButton {
                                objectName: "reviewSend"
                                enabled: !review.form.correcting
                                iconName: "send"
                                spinning: review.form.correcting
                                fill: "#008069"
                                ink: "#ffffff"
                                onClicked: review.form.send()
                            }
                        }
                    }
                }

                // The advance.
                Rectangle {
                    objectName: "reviewAdvance"
                    Layout.fillWidth: true
                    visible: review.form.hasAdvance
                    implicitHeight: advanceColumn.implicitHeight + 24
                    radius: 12
                    color: "#eaf4ff"
                    border.color: "#9ccbf3"
                    ColumnLayout {
                        id: advanceColumn
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 6
                        RowLayout {
                            Layout.fillWidth: true
                            Text {
                                Layout.fillWidth: true
                                text: review.form.t.amount
                                textFormat: Text.PlainText
                                font.family: "Inter"
                                font.pixelSize: Math.round(14 * review.textScale)
                                color: "#3b4a54"
                            }
                            Text {
                                objectName: "reviewAmount"
                                text: review.form.advance
                                textFormat: Text.PlainText
                                font.family: "Inter"
                                font.pixelSize: Math.round(18 * review.textScale)
                                font.weight: Font.Bold
                                color: "#0b3d91"
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: review.form.t.payNote
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: "Inter"
                            font.pixelSize: Math.round(13 * review.textScale)
                            color: "#3b4a54"
                        }
                    }
                }
            }
        }

        // The two buttons.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 64
            radius: 18
            color: "#f0f2f5"
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: parent.radius
                color: parent.color
            }
            RowLayout {
                anchors.fill: parent
                anchors.margins: 12
                spacing: 10
                OutlinedAction {
                    objectName: "reviewEdit"
                    Layout.fillWidth: true
                    enabled: !review.form.busy
                    textScale: review.textScale
                    text: review.form.t.edit
                    onClicked: review.form.backToEdit()
                }
                FilledButton {
                    objectName: "reviewSubmit"
                    Layout.fillWidth: true
                    enabled: !review.form.busy
                    textScale: review.textScale
                    text: review.form.sendLabel
                    onClicked: review.form.submit()
                }
            }
        }
    }
}
