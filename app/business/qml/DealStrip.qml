import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The order panel: the stepper, then (while open) the rows DealFlow builds from
// the chat's last pull. Every button is disabled while an action runs.
Item {
    id: strip
    objectName: "dealStripPanel"

    // Given by the order chat's loader.
    property QtObject chatState: null
    property QtObject store: null
    readonly property alias flow: dealFlow

    implicitHeight: column.implicitHeight + 20
    width: parent ? parent.width : 560

    DealFlow {
        id: dealFlow
        chat: strip.chatState
        page: strip.parent ? strip.pageItem() : null
    }
    // The order chat page: notices, dialogs and forms open over it.
    function pageItem() {
        let p = strip.parent
        while (p && p.objectName !== "orderChatScreen") p = p.parent
        return p ? p : strip
    }

    readonly property var steps: dealFlow.strip.steps || []
    readonly property var rows: dealFlow.strip.rows || []

    component StripButton: Button {
        id: b
        required property var choice
        required property QtObject owner
        objectName: "dealButton:" + choice.label
        text: choice.label
        enabled: !owner.acting
        implicitHeight: 34
        leftPadding: 14
        rightPadding: 14
        font.family: "Inter"
        font.pixelSize: 14
        font.weight: Font.DemiBold
        contentItem: Text {
            text: b.text
            textFormat: Text.PlainText
            font: b.font
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: b.choice.kind === "primary" ? "#ffffff" : b.choice.kind === "danger" ? "#ea0038" : "#111b21"
            opacity: b.enabled ? 1 : 0.5
        }
        background: Rectangle {
            radius: 10
            color: b.choice.kind === "primary" ? (b.down ? "#b0711b" : "#c8811f") : (b.down ? "#f2eee6" : "#ffffff")
            border.width: b.choice.kind === "primary" ? 0 : 1
            border.color: b.choice.kind === "danger" ? "#f7b3c3" : "#d6d3ce"
            opacity: b.enabled ? 1 : 0.5
        }
        onClicked: owner.press(choice)
    }

    ColumnLayout {
        id: column
        x: 14
        y: 10
        width: strip.width - 28
        spacing: 8

        // ---- the stepper
        Item {
            objectName: "dealStepper"
            Layout.fillWidth: true
            implicitHeight: 26 + 4 + 16
            Repeater {
                model: strip.steps
                Item {
                    id: step
                    required property var modelData
                    required property int index
                    objectName: "dealStep:" + modelData.label
                    readonly property string state_: modelData.state
                    readonly property bool prevDone: index > 0 && strip.steps[index - 1].state === "done"
                    x: index * width
                    width: parent.width / 4
                    height: parent.height
                    Rectangle {
                        // left connector
                        visible: step.index > 0
                        x: 0
                        y: 12
                        width: (step.width - 26) / 2
                        height: 2
                        color: step.prevDone ? "#1f8a5b" : "#e6dccb"
                    }
                    Rectangle {
                        visible: step.index < 3
                        x: (step.width + 26) / 2
                        y: 12
                        width: (step.width - 26) / 2
                        height: 2
                        color: step.state_ === "done" ? "#1f8a5b" : "#e6dccb"
                    }
                    Rectangle {
                        objectName: "dealStepMark"
                        x: (step.width - 26) / 2
                        width: 26
                        height: 26
                        radius: 13
                        color: step.state_ === "done" ? "#1f8a5b" : step.state_ === "now" ? "#c8811f"
                             : step.state_ === "no" ? "#ea0038" : "#ffffff"
                        border.width: step.state_ === "skip" || step.state_ === "todo" ? 1.5 : 0
                        border.color: "#d6d3ce"
                        Icon {
                            anchors.centerIn: parent
                            visible: step.state_ === "done"
                            name: "tick"
                            size: 16
                            stroke: 2.5
                            color: "#ffffff"
                        }
                        Text {
                            objectName: "dealStepMarkText"
                            anchors.centerIn: parent
                            visible: step.state_ !== "done"
                            text: step.state_ === "no" ? "✕" : step.state_ === "skip" ? "–" : String(step.index + 1)
                            color: step.state_ === "now" || step.state_ === "no" ? "#ffffff" : "#8a8175"
                            font.family: "Inter"
                            font.pixelSize: 13
                            font.weight: Font.Bold
                        }
                    }
                    Text {
                        objectName: "dealStepLabel"
                        y: 30
                        width: step.width
                        horizontalAlignment: Text.AlignHCenter
                        text: step.modelData.label
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: 12
                        font.weight: step.state_ === "now" ? Font.ExtraBold : Font.DemiBold
                        color: step.state_ === "done" ? "#1f8a5b" : step.state_ === "now" ? "#111b21" : "#8a8175"
                    }
                }
            }
        }

        // ---- the rows
        Repeater {
            model: strip.rows
            Loader {
                id: rowLoader
                required property var modelData
                Layout.fillWidth: true
                sourceComponent: modelData.kind === "note" ? noteRow
                               : modelData.kind === "line" ? lineRow
                               : modelData.kind === "link" ? linkRow
                               : modelData.kind === "buttons" ? buttonsRow
                               : modelData.kind === "dates" ? datesRow
                               : modelData.kind === "done" ? doneRow : null
                property var row: modelData
            }
        }
    }

    Component {
        id: noteRow
        Text {
            objectName: row.warn ? "dealWarn" : "dealNote"
            text: row.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Inter"
            font.pixelSize: 13
            font.weight: row.warn ? Font.DemiBold : Font.Normal
            color: row.warn ? "#b45309" : "#6b6255"
        }
    }
    Component {
        id: lineRow
        RowLayout {
            spacing: 8
            Row {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    objectName: "dealLineLabel"
                    visible: row.label !== ""
                    anchors.baseline: value.baseline
                    text: row.label
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: 14
                    font.weight: row.money ? Font.Medium : Font.Bold
                    color: "#111b21"
                }
                Text {
                    id: value
                    objectName: "dealLineValue"
                    text: row.value
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: row.money ? 15 : 14
                    font.weight: row.money ? Font.ExtraBold : row.bold ? Font.Bold : Font.Normal
                    color: row.money ? "#c8811f" : "#111b21"
                }
            }
            Repeater {
                model: row.buttons
                StripButton { required property var modelData; choice: modelData; owner: dealFlow }
            }
        }
    }
    Component {
        id: linkRow
        AbstractButton {
            id: l
            objectName: "dealLink:" + row.label
            hoverEnabled: true
            enabled: true
            implicitHeight: 26
            contentItem: Row {
                spacing: 6
                Icon { name: "clip"; size: 16; color: "#027eb5"; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: row.label
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    font.underline: l.hovered
                    color: "#027eb5"
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            background: Rectangle { radius: 6; color: l.hovered ? "#14027eb5" : "transparent" }
            onClicked: Business.showDocument(strip.pageItem(), strip.store, row.path, row.name)
        }
    }
    Component {
        id: buttonsRow
        Flow {
            spacing: 8
            Repeater {
                model: row.buttons
                StripButton { required property var modelData; choice: modelData; owner: dealFlow }
            }
        }
    }
    Component {
        id: datesRow
        RowLayout {
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Text {
                        Layout.alignment: Qt.AlignTop
                        text: "Work completed by: "
                        font.family: "Inter"; font.pixelSize: 13; font.weight: Font.Bold; color: "#111b21"
                    }
                    Text {
                        objectName: "dealDates"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: row.label
                        font.family: "Inter"; font.pixelSize: 13; color: "#111b21"
                        Text {
                            objectName: "dealRescheduled"
                            x: parent.contentWidth
                            visible: text !== ""
                            text: row.value
                            textFormat: Text.PlainText
                            font.family: "Inter"; font.pixelSize: 13; color: "#8a8175"
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Text {
                        Layout.alignment: Qt.AlignTop
                        text: "Meeting: "
                        font.family: "Inter"; font.pixelSize: 13; font.weight: Font.Bold; color: "#111b21"
                    }
                    Text {
                        objectName: "dealMeeting"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: row.text
                        font.family: "Inter"; font.pixelSize: 13; color: "#111b21"
                    }
                }
            }
            Repeater {
                model: row.buttons
                StripButton { required property var modelData; choice: modelData; owner: dealFlow }
            }
        }
    }
    Component {
        id: doneRow
        ColumnLayout {
            spacing: 2
            Text {
                objectName: "dealWorkDone"
                text: row.text
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: 14
                font.weight: Font.Bold
                color: "#1f8a5b"
            }
            Text {
                objectName: "dealClosingLine"
                visible: row.value !== ""
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: row.value
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: 13
                color: "#8a8175"
            }
        }
    }

}
