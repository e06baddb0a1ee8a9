import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// One order form in the centred popup: a header with the title and a close
// button, then the form's body, which scrolls. Its state and rules live in the
// OrderForm it is given.
Item {
    id: sheet
    objectName: "orderSheet"

    required property QtObject form
    // Set by the popup it is shown in.
    property Item popup: null
    onPopupChanged: form.popup = popup

    readonly property string kind: form.kind
    readonly property bool dateForm: kind === "accept" || kind === "schedule"

    implicitWidth: 460
    implicitHeight: 56 + body.implicitHeight + 32

    // ---- shared parts
    component Small: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: "Inter"
        font.pixelSize: 13
        color: "#667781"
    }
    component FieldLabel: Text {
        textFormat: Text.PlainText
        font.family: "Inter"
        font.pixelSize: 13
        font.weight: Font.Medium
        color: "#54656f"
    }
    component BoxBackground: Rectangle {
        implicitHeight: 44
        radius: 10
        color: "#f7f8fa"
        border.width: 1
        border.color: "#dfe3e6"
    }
    // A date or time field: the value, or its placeholder in grey.
    component ChoiceBox: ColumnLayout {
        id: cb
        property string label
        property string shown
        property string placeholder
        signal clicked()
        Layout.fillWidth: true
        spacing: 4
        FieldLabel { text: cb.label }
        Rectangle {
            id: box
            Layout.fillWidth: true
            implicitHeight: 44
            radius: 10
            color: "#f7f8fa"
            border.width: box.activeFocus ? 2 : 1
            border.color: box.activeFocus ? "#00a884" : "#dfe3e6"
            activeFocusOnTab: true
            Keys.onReturnPressed: cb.clicked()
            Keys.onEnterPressed: cb.clicked()
            Keys.onSpacePressed: cb.clicked()
            TapHandler {
                onTapped: {
                    box.forceActiveFocus()
                    cb.clicked()
                }
            }
            Text {
                objectName: "choiceText"
                anchors.verticalCenter: parent.verticalCenter
                x: 12
                text: cb.shown !== "" ? cb.shown : cb.placeholder
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: 15
                color: cb.shown !== "" ? "#111b21" : "#8696a0"
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                anchors.rightMargin: 12
                name: cb.placeholder === "Choose a time" ? "clock" : "calendar"
                size: 18
                color: "#667781"
            }
        }
    }
    component BoxField: ColumnLayout {
        id: bf
        property string label
        property string hint
        property alias field: input
        Layout.fillWidth: true
        spacing: 4
        FieldLabel { text: bf.label }
        TextField {
            id: input
            Layout.fillWidth: true
            placeholderText: bf.hint
            placeholderTextColor: "#8696a0"
            font.family: "Inter"
            font.pixelSize: 15
            color: "#111b21"
            selectByMouse: true
            leftPadding: 12
            background: Rectangle {
                implicitHeight: 44
                radius: 10
                color: "#f7f8fa"
                border.width: input.activeFocus ? 2 : 1
                border.color: input.activeFocus ? "#00a884" : "#dfe3e6"
            }
        }
    }
    component FilePart: ColumnLayout {
        Layout.fillWidth: true
        spacing: 6
        Button {
            id: choose
            objectName: "orderChooseFile"
            Layout.fillWidth: true
            implicitHeight: 42
            enabled: !sheet.form.busy
            contentItem: Row {
                spacing: 8
                leftPadding: (choose.availableWidth - implicitWidth) / 2
                Icon { name: "clip"; size: 18; color: "#008069"; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: "Choose file"
                    font.family: "Inter"; font.pixelSize: 15; font.weight: Font.DemiBold
                    color: "#008069"
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            background: Rectangle {
                radius: 10
                color: choose.down ? "#1a008069" : "transparent"
                border.width: 1
                border.color: "#008069"
            }
            onClicked: sheet.form.chooseFile()
        }
        Text {
            objectName: "orderPickLine"
            Layout.fillWidth: true
            visible: text !== ""
            text: sheet.form.pickLine
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.family: "Inter"
            font.pixelSize: 14
            color: "#111b21"
        }
    }
    component ErrLine: Rectangle {
        id: el
        property string text
        Layout.fillWidth: true
        visible: text !== ""
        implicitHeight: errText.implicitHeight + 16
        radius: 8
        color: "#fff1f0"
        Text {
            id: errText
            objectName: "orderFormError"
            x: 10
            y: 8
            width: el.width - 20
            text: el.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Inter"
            font.pixelSize: 14
            color: "#8a1f11"
        }
    }

    // ---- header
    Item {
        id: header
        width: parent.width
        height: 56
        Text {
            objectName: "orderSheetTitle"
            anchors.verticalCenter: parent.verticalCenter
            x: 20
            width: parent.width - 20 - 56
            text: sheet.form.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: "Poppins"
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: "#111b21"
        }
        ToolButton {
            id: closeButton
            objectName: "orderSheetClose"
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 8
            implicitWidth: 40
            implicitHeight: 40
            background: Rectangle { radius: 20; color: closeButton.hovered ? "#f0f2f5" : "transparent" }
            contentItem: Item { Icon { anchors.centerIn: parent; name: "close"; size: 20; color: "#54656f" } }
            onClicked: if (sheet.popup) sheet.popup.back()
            HoverTip { target: closeButton; text: "Close" }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#e9edef" }
    }

    // ---- body
    Flickable {
        id: flick
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: body.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: body
            x: 20
            y: 16
            width: flick.width - 40
            spacing: 12

            // ---- the date form
            ErrLine { visible: sheet.kind !== "pay" && text !== ""; text: sheet.form.error }
            Small { visible: sheet.dateForm; objectName: "orderFormNote"; text: sheet.form.note }
            ChoiceBox {
                objectName: "orderCompletionDate"
                visible: sheet.dateForm
                label: "Work will be completed by *"
                shown: sheet.form.completionDate !== "" ? Business.fmtDay(sheet.form.completionDate) : ""
                placeholder: "Choose a date"
                onClicked: sheet.form.pickDay("completion")
            }
            CheckBox {
                id: meeting
                objectName: "orderMeetingTick"
                visible: sheet.dateForm
                Layout.fillWidth: true
                checked: sheet.form.meetingOn
                text: "Schedule a meeting with the client"
                font.family: "Inter"
                font.pixelSize: 14
                onToggled: sheet.form.meetingOn = checked
            }
            ChoiceBox {
                objectName: "orderMeetingDate"
                visible: sheet.dateForm && sheet.form.meetingOn
                label: "Meeting date"
                shown: sheet.form.meetingDate !== "" ? Business.fmtDay(sheet.form.meetingDate) : ""
                placeholder: "Choose a date"
                onClicked: sheet.form.pickDay("meeting")
            }
            ChoiceBox {
                objectName: "orderMeetingTime"
                visible: sheet.dateForm && sheet.form.meetingOn
                label: "Time"
                shown: sheet.form.meetingTime
                placeholder: "Choose a time"
                onClicked: sheet.form.pickTime()
            }
            BoxField {
                objectName: "orderMeetingWhere"
                visible: sheet.dateForm && sheet.form.meetingOn
                label: "Where / how"
                hint: "Shop address, phone number, or a video link"
                field.text: sheet.form.where
                field.onTextEdited: sheet.form.where = field.text
            }

            // ---- the proof form
            Small {
                visible: sheet.kind === "proof"
                text: "Attach proof of the finished work — a receipt, an acknowledgement slip, or a screenshot. The client sees this and confirms it. One PDF or JPG, up to 2MB."
            }
            FilePart { visible: sheet.kind === "proof" }
            Small {
                visible: sheet.kind === "proof"
                text: "If the client opens this and then leaves it unconfirmed for 7 days, the job closes in your favour automatically."
            }

            // ---- the deal form
            Small { visible: sheet.kind === "deal"; objectName: "orderDealIntro"; text: sheet.form.intro }
            BoxField {
                objectName: "orderDealAmount"
                visible: sheet.kind === "deal"
                label: "Amount (₹) *"
                hint: "e.g. 1500"
                field.text: sheet.form.amount
                field.inputMethodHints: Qt.ImhFormattedNumbersOnly
                field.onTextEdited: sheet.form.amount = field.text
            }
            Rectangle {
                objectName: "orderDealAdmin"
                visible: sheet.kind === "deal" && sheet.form.mode === "admin"
                Layout.fillWidth: true
                implicitHeight: adminText.implicitHeight + 20
                radius: 10
                color: "#fdf2f8"
                border.color: "#fbcfe8"
                Text {
                    id: adminText
                    x: 10
                    y: 10
                    width: parent.width - 20
                    text: sheet.form.adminBox
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: "Inter"
                    font.pixelSize: 14
                    color: "#111b21"
                }
            }
            ErrLine {
                objectName: "orderDealBroken"
                visible: sheet.kind === "deal" && sheet.form.mode === "broken"
                text: "Your CRM team's UPI ID was changed outside Brovenhal, so payments are stopped for your safety. Ask your CRM admin to save it again."
            }
            BoxField {
                objectName: "orderDealUpi"
                visible: sheet.kind === "deal" && sheet.form.mode !== "admin" && sheet.form.mode !== "broken"
                label: "Your UPI ID *"
                hint: "name@bank"
                field.text: sheet.form.upi
                field.inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                field.onTextEdited: sheet.form.upi = field.text
            }
            Small {
                objectName: "orderDealUpiHelp"
                visible: sheet.kind === "deal" && sheet.form.mode !== "admin" && sheet.form.mode !== "broken"
                text: sheet.form.upiHelp
            }
            BoxField {
                id: dealNote
                objectName: "orderDealNote"
                visible: sheet.kind === "deal"
                label: "Note for the client"
                hint: "What this amount covers (optional)"
                field.text: sheet.form.dealNote
                field.maximumLength: 200
                field.onTextEdited: sheet.form.dealNote = field.text
            }
            Text {
                objectName: "orderDealCounter"
                visible: sheet.kind === "deal"
                Layout.alignment: Qt.AlignRight
                text: dealNote.field.length + "/200"
                font.family: "Inter"
                font.pixelSize: 12
                color: "#8696a0"
            }

            // ---- the payment form
            Text {
                objectName: "orderPayTo"
                visible: sheet.kind === "pay"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: sheet.form.payTo
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "Inter"
                font.pixelSize: 14
                color: "#667781"
            }
            Rectangle {
                objectName: "orderPayQr"
                visible: sheet.kind === "pay" && sheet.form.qrSource !== ""
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 220 + 20
                implicitHeight: 220 + 20
                radius: 12
                border.color: "#dfe3e6"
                Image {
                    anchors.centerIn: parent
                    width: 220
                    height: 220
                    source: sheet.kind === "pay" ? sheet.form.qrSource : ""
                    smooth: false
                    fillMode: Image.PreserveAspectFit
                }
            }
            Text {
                visible: sheet.kind === "pay"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Scan with any UPI app"
                font.family: "Inter"
                font.pixelSize: 13
                color: "#8696a0"
            }
            RowLayout {
                visible: sheet.kind === "pay"
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                Text {
                    objectName: "orderPayUpi"
                    text: sheet.form.payUpi
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    color: "#111b21"
                }
                TextAction {
                    objectName: "orderCopyUpi"
                    text: "Copy UPI ID"
                    onClicked: sheet.form.copyUpi()
                }
            }
            Text {
                objectName: "orderPayNote"
                visible: sheet.kind === "pay" && sheet.form.payNote !== ""
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: sheet.form.payNote
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "Inter"
                font.pixelSize: 14
                color: "#111b21"
            }
            Rectangle { visible: sheet.kind === "pay"; Layout.fillWidth: true; height: 1; color: "#e9edef" }
            Text {
                visible: sheet.kind === "pay"
                Layout.fillWidth: true
                text: "After paying: screenshot of the payment *"
                wrapMode: Text.Wrap
                font.family: "Inter"
                font.pixelSize: 14
                font.weight: Font.Bold
                color: "#111b21"
            }
            FilePart { visible: sheet.kind === "pay" }
            Small {
                visible: sheet.kind === "pay"
                text: "The provider sees this and confirms the payment. A photo or screenshot (JPG, PNG) or a PDF, up to 3MB."
            }
            ErrLine { visible: sheet.kind === "pay" && text !== ""; text: sheet.form.error }
            Small {
                visible: sheet.kind === "pay"
                text: "This payment goes straight to the provider. Brovenhal does not hold it and cannot refund it. Pay only the amount shown. The deal is done when the provider confirms your payment."
            }

            // ---- the buttons
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 10
                Button {
                    id: cancel
                    objectName: "orderSheetCancel"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 44
                    enabled: !sheet.form.busy
                    text: "Cancel"
                    font.family: "Inter"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    contentItem: Text {
                        text: cancel.text
                        font: cancel.font
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: cancel.enabled ? "#54656f" : "#b0b8bd"
                    }
                    background: Rectangle {
                        radius: 22
                        color: cancel.down ? "#f0f2f5" : "transparent"
                        border.width: 1
                        border.color: "#d1d7db"
                    }
                    onClicked: sheet.form.close()
                }
                Button {
                    id: go
                    objectName: "orderSheetSend"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 44
                    enabled: !sheet.form.busy
                    text: sheet.form.busy ? "Please wait…" : sheet.form.actionLabel
                    font.family: "Inter"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    contentItem: Text {
                        text: go.text
                        font: go.font
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: "#ffffff"
                    }
                    background: Rectangle {
                        radius: 22
                        color: go.down ? "#008f70" : "#00a884"
                        opacity: go.enabled ? 1 : 0.6
                    }
                    onClicked: sheet.form.send()
                }
            }
        }
    }
}
