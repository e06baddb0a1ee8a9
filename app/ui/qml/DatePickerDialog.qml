import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The date picker: a month at a time, with the month and the year to choose.
// Keys: arrows move the day, Page Up and Page Down the month, with Ctrl the
// year; Enter picks, Escape closes. Answers the day as "yyyy-MM-dd", or null.
Popup {
    id: dialog
    objectName: "datePicker"

    required property DatePickerState state
    required property DialogAnswer answer
    property string title
    property string okText: "OK"
    property string cancelText: "Cancel"
    property real textScale: 1

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 24 : 360, 360)
    padding: 20
    background: Rectangle { radius: 24; color: "#ffffff" }
    onOpened: grid.forceActiveFocus()
    onClosed: answer.give(null)

    function pick() {
        answer.give(state.iso)
        close()
    }

    contentItem: ColumnLayout {
        spacing: 12

        Text {
            objectName: "datePickerTitle"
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
            objectName: "datePickerChosen"
            Layout.fillWidth: true
            text: dialog.state.selectedText
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: Math.round(15 * dialog.textScale)
            color: "#008069"
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            RoundButton {
                objectName: "datePickerBack"
                enabled: dialog.state.canBack
                focusPolicy: Qt.NoFocus
                flat: true
                text: "‹"
                font.pixelSize: 20
                onClicked: dialog.state.moveMonths(-1)
            }
            ComboBox {
                id: monthBox
                objectName: "datePickerMonth"
                Layout.fillWidth: true
                model: dialog.state.monthNames
                currentIndex: dialog.state.month - 1
                font.family: "Inter"
                font.pixelSize: Math.round(14 * dialog.textScale)
                onActivated: (i) => dialog.state.setMonth(i + 1)
            }
            ComboBox {
                id: yearBox
                objectName: "datePickerYear"
                Layout.preferredWidth: 96
                model: dialog.state.years
                currentIndex: dialog.state.year - (dialog.state.years.length ? dialog.state.years[0] : 0)
                font.family: "Inter"
                font.pixelSize: Math.round(14 * dialog.textScale)
                onActivated: (i) => dialog.state.setYear(dialog.state.years[i])
            }
            RoundButton {
                objectName: "datePickerForward"
                enabled: dialog.state.canForward
                focusPolicy: Qt.NoFocus
                flat: true
                text: "›"
                font.pixelSize: 20
                onClicked: dialog.state.moveMonths(1)
            }
        }

        // The weekdays and the days of the month.
        GridLayout {
            id: grid
            objectName: "datePickerDays"
            Layout.alignment: Qt.AlignHCenter
            columns: 7
            rowSpacing: 2
            columnSpacing: 2
            focus: true
            activeFocusOnTab: true

            Keys.onPressed: (e) => {
                const ctrl = e.modifiers & Qt.ControlModifier
                if (e.key === Qt.Key_Left) dialog.state.moveDays(-1)
                else if (e.key === Qt.Key_Right) dialog.state.moveDays(1)
                else if (e.key === Qt.Key_Up) dialog.state.moveDays(-7)
                else if (e.key === Qt.Key_Down) dialog.state.moveDays(7)
                else if (e.key === Qt.Key_PageUp) ctrl ? dialog.state.moveYears(-1) : dialog.state.moveMonths(-1)
                else if (e.key === Qt.Key_PageDown) ctrl ? dialog.state.moveYears(1) : dialog.state.moveMonths(1)
                else if (e.key === Qt.Key_Return || e.key === Qt.Key_Enter) dialog.pick()
                else return
                e.accepted = true
            }

            Repeater {
                model: dialog.state.weekdays
                Text {
                    required property string modelData
                    Layout.preferredWidth: 40
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: Math.round(12 * dialog.textScale)
                    color: "#667781"
                }
            }
            Repeater {
                model: dialog.state.cells
                Rectangle {
                    required property var modelData
                    objectName: modelData.day > 0 ? "day_" + modelData.day : ""
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 36
                    radius: 18
                    color: modelData.selected ? "#008069" : (dayMouse.containsMouse && modelData.enabled ? "#e7f8ef" : "transparent")
                    border.width: modelData.today && !modelData.selected ? 1 : 0
                    border.color: "#008069"
                    // The chosen day shows where the keyboard is.
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -2
                        radius: 20
                        color: "transparent"
                        border.width: 2
                        border.color: "#53bdeb"
                        visible: parent.modelData.selected && grid.activeFocus
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: parent.modelData.day > 0
                        text: parent.modelData.day
                        font.family: "Inter"
                        font.pixelSize: Math.round(14 * dialog.textScale)
                        color: parent.modelData.selected ? "#ffffff" : (parent.modelData.enabled ? "#111b21" : "#c4c9cc")
                    }
                    MouseArea {
                        id: dayMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: parent.modelData.day > 0 && parent.modelData.enabled
                        // The grid is made again for the new day: focus first, then the day.
                        onClicked: { grid.forceActiveFocus(); dialog.state.pickDay(parent.modelData.day) }
                        onDoubleClicked: dialog.pick()
                    }
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            TextAction {
                objectName: "datePickerCancel"
                textScale: dialog.textScale
                text: dialog.cancelText
                onClicked: { dialog.answer.give(null); dialog.close() }
            }
            FilledButton {
                objectName: "datePickerOk"
                textScale: dialog.textScale
                text: dialog.okText
                onClicked: dialog.pick()
            }
        }
    }
}
