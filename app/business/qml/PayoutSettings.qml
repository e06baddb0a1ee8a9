import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// "Payment receiving details": the UPI ID or bank account that earnings and
// deal payments go to, with an editor to add, change or remove them.
ColumnLayout {
    id: section
    objectName: "payoutSettings"

    required property QtObject store
    readonly property PayoutSettingsState payoutState: st

    spacing: 8

    PayoutSettingsState {
        id: st
        store: section.store
    }
    Component.onCompleted: st.begin()

    MakerHead { text: "Payment receiving details" }
    ProgressBar {
        Layout.fillWidth: true
        visible: !st.loaded
        indeterminate: true
    }

    // ---- the details
    RowLayout {
        objectName: "payoutShown"
        Layout.fillWidth: true
        visible: st.loaded && st.hasDetails && !st.editing
        spacing: 12
        LineIcon {
            objectName: "payoutIcon"
            property string kind: st.detailsBank ? "bank" : "qr"
            width: 26; height: 26
            stroke: 1.8
            color: "#008069"
            path: st.detailsBank ? "M3 10h18 M12 3.5l9 5H3z M5.5 10v7 M10 10v7 M14 10v7 M18.5 10v7 M3 20.5h18"
                                 : "M4 4h6v6H4z M14 4h6v6h-6z M4 14h6v6H4z M14 14h2v2h-2z M18 14h2 M14 18h2 M18 18h2v2"
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "payoutSummary"
                Layout.fillWidth: true
                text: st.summary
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: "Inter"
                font.pixelSize: 14
                font.weight: Font.Medium
                color: "#111b21"
            }
            Text {
                Layout.fillWidth: true
                text: "Your earnings and deal payments come here. Used for every deal — no need to type it again."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "Inter"
                font.pixelSize: 13
                color: "#667781"
            }
        }
        ToolButton {
            objectName: "payoutChange"
            implicitWidth: 36; implicitHeight: 36
            onClicked: st.change()
            HoverTip { text: "Change" }
            contentItem: LineIcon { width: 20; height: 20; stroke: 1.8; color: "#3b4a54"; path: "M4 20h4L19 9l-4-4L4 16z M13.5 6.5l4 4" }
            background: Rectangle { radius: 18; color: parent.hovered ? "#14000000" : "transparent" }
        }
        ToolButton {
            objectName: "payoutRemove"
            implicitWidth: 36; implicitHeight: 36
            onClicked: st.remove(section)
            HoverTip { text: "Remove" }
            contentItem: LineIcon { width: 20; height: 20; stroke: 1.8; color: "#ea0038"; path: "M4.5 7h15 M9.5 7V4.5h5V7 M6.5 7l1 13h9l1-13 M10 11v5.5 M14 11v5.5" }
            background: Rectangle { radius: 18; color: parent.hovered ? "#14000000" : "transparent" }
        }
    }

    // ---- the editor
    ColumnLayout {
        objectName: "payoutEditor"
        Layout.fillWidth: true
        visible: st.loaded && (!st.hasDetails || st.editing)
        spacing: 8

        Text {
            objectName: "payoutNotSet"
            Layout.fillWidth: true
            visible: !st.hasDetails
            text: "Not set yet. Add your UPI ID once — it is used for every deal, so you do not type it again."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Inter"
            font.pixelSize: 13
            color: "#667781"
        }
        RowLayout {
            spacing: 8
            Repeater {
                model: [{ value: "upi", label: "UPI ID" }, { value: "bank", label: "Bank account" }]
                Button {
                    id: choice
                    required property var modelData
                    objectName: modelData.value === "upi" ? "payoutUpiChoice" : "payoutBankChoice"
                    readonly property bool chosen: st.method === modelData.value
                    checkable: false
                    implicitHeight: 32
                    leftPadding: 14; rightPadding: 14
                    onClicked: st.method = modelData.value
                    contentItem: Text {
                        text: choice.modelData.label
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: choice.chosen ? "#ffffff" : "#3b4a54"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: 16
                        color: choice.chosen ? "#00a884" : "#f0f2f5"
                        border.width: 1
                        border.color: choice.chosen ? "#00a884" : "#d1d7db"
                    }
                }
            }
        }
        LabeledField {
            id: upiField
            objectName: "payoutUpi"
            Layout.fillWidth: true
            visible: st.method === "upi"
            label: "UPI ID"
            field.placeholderText: "name@bank"
            field.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            text: st.upi
            onEdited: (value) => { st.upi = value }
        }
        LabeledField {
            objectName: "payoutAccountName"
            Layout.fillWidth: true
            visible: st.method === "bank"
            label: "Name on the account"
            text: st.accountName
            onEdited: (value) => { st.accountName = value }
        }
        LabeledField {
            objectName: "payoutAccountNumber"
            Layout.fillWidth: true
            visible: st.method === "bank"
            label: "Account number"
            field.inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
            text: st.accountNumber
            onEdited: (value) => { st.accountNumber = value }
        }
        LabeledField {
            objectName: "payoutIfsc"
            Layout.fillWidth: true
            visible: st.method === "bank"
            label: "IFSC code"
            field.placeholderText: "SBIN0001234"
            field.inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
            text: st.ifsc
            onEdited: (value) => { st.ifsc = value }
        }
        Text {
            objectName: "payoutError"
            Layout.fillWidth: true
            visible: st.error !== ""
            text: st.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Inter"
            font.pixelSize: 13
            color: "#ea0038"
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            TextAction {
                objectName: "payoutCancel"
                visible: st.hasDetails
                enabled: !st.busy
                text: "Cancel"
                onClicked: st.cancel()
            }
            FilledButton {
                objectName: "payoutSave"
                enabled: !st.busy
                text: st.busy ? "Saving…" : "Save"
                onClicked: st.save(section)
            }
        }
    }
}
