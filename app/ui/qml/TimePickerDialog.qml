import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The time picker: hours, minutes and am or pm on three wheels, each showing
// its value between the ones before and after it (a click on those, or the
// mouse wheel, turns it). Keys: Left and Right choose the wheel, Up and Down
// turn it; Enter picks, Escape closes.
// Answers the minutes of the day, or null.
Popup {
    id: dialog
    objectName: "timePicker"

    required property TimePickerState state
    required property DialogAnswer answer
    property string title
    property string okText: "OK"
    property string cancelText: "Cancel"
    property real textScale: 1
    // The wheel the keys turn: 0 hours, 1 minutes, 2 am or pm.
    property int wheel: 0

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 24 : 320, 320)
    padding: 20
    background: Rectangle { radius: 24; color: "#ffffff" }
    onOpened: wheels.forceActiveFocus()
    onClosed: answer.give(null)

    function pick() {
        answer.give(state.minutes)
        close()
    }
    function two(n) { return n < 10 ? "0" + n : "" + n }

    contentItem: ColumnLayout {
        spacing: 12

        Text {
            objectName: "timePickerTitle"
            Layout.fillWidth: true
            visible: dialog.title !== ""
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Poppins"
            font.pixelSize: Math.round(18 * dialog.textScale)
            font.weight: Font.DemiBold
            color: "#111b21"
        }
        Text {
            objectName: "timePickerChosen"
            Layout.alignment: Qt.AlignHCenter
            text: dialog.state.hour + ":" + dialog.two(dialog.state.minute) + " "
                  + (dialog.state.pm ? dialog.state.pmText : dialog.state.amText)
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: Math.round(28 * dialog.textScale)
            font.weight: Font.DemiBold
            color: "#008069"
        }

        RowLayout {
            id: wheels
            objectName: "timePickerWheels"
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            focus: true
            activeFocusOnTab: true

            Keys.onPressed: (e) => {
                if (e.key === Qt.Key_Left) dialog.wheel = (dialog.wheel + 2) % 3
                else if (e.key === Qt.Key_Right) dialog.wheel = (dialog.wheel + 1) % 3
                else if (e.key === Qt.Key_Up || e.key === Qt.Key_Down) {
                    const step = e.key === Qt.Key_Up ? -1 : 1
                    if (dialog.wheel === 0) dialog.state.moveHours(step)
                    else if (dialog.wheel === 1) dialog.state.moveMinutes(step)
                    else dialog.state.setPm(!dialog.state.pm)
                } else if (e.key === Qt.Key_Return || e.key === Qt.Key_Enter) dialog.pick()
                else return
                e.accepted = true
            }

            Repeater {
                model: 3
                Rectangle {
                    id: wheelBox
                    required property int index
                    objectName: ["timePickerHour", "timePickerMinute", "timePickerHalf"][index]
                    Layout.preferredWidth: 72
                    Layout.preferredHeight: 132
                    radius: 12
                    color: "#f0f2f5"
                    border.width: dialog.wheel === index && wheels.activeFocus ? 2 : 0
                    border.color: "#53bdeb"

                    // The wheel's value `offset` steps away, as shown.
                    function label(offset) {
                        if (index === 0) return "" + ((dialog.state.hour - 1 + offset + 12) % 12 + 1)
                        if (index === 1) return dialog.two((dialog.state.minute + offset + 60) % 60)
                        const pm = dialog.state.pm
                        if (offset === 0) return pm ? dialog.state.pmText : dialog.state.amText
                        if (offset < 0) return pm ? dialog.state.amText : ""
                        return pm ? "" : dialog.state.pmText
                    }
                    function turn(step) {
                        dialog.wheel = index
                        if (index === 0) dialog.state.moveHours(step)
                        else if (index === 1) dialog.state.moveMinutes(step)
                        else dialog.state.setPm(step > 0)
                        wheels.forceActiveFocus()
                    }

                    Column {
                        anchors.centerIn: parent
                        Repeater {
                            model: [-1, 0, 1]
                            Text {
                                required property int modelData
                                width: 64
                                height: 40
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                text: wheelBox.label(modelData)
                                font.family: "Inter"
                                font.pixelSize: Math.round((modelData === 0 ? 22 : 16) * dialog.textScale)
                                font.weight: modelData === 0 ? Font.DemiBold : Font.Normal
                                color: modelData === 0 ? "#111b21" : "#8696a0"
                                MouseArea {
                                    anchors.fill: parent
                                    enabled: parent.modelData !== 0 && parent.text !== ""
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: wheelBox.turn(parent.modelData)
                                }
                            }
                        }
                    }
                    WheelHandler {
                        onWheel: (e) => wheelBox.turn(e.angleDelta.y > 0 ? -1 : 1)
                    }
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            TextAction {
                objectName: "timePickerCancel"
                textScale: dialog.textScale
                text: dialog.cancelText
                onClicked: { dialog.answer.give(null); dialog.close() }
            }
            FilledButton {
                objectName: "timePickerOk"
                textScale: dialog.textScale
                text: dialog.okText
                onClicked: dialog.pick()
            }
        }
    }
}
