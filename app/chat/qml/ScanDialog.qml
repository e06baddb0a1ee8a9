import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The virus check of a document before it is sent: checking, then closed with
// the ticket, or the failure with "OK". A tap outside does not close it.
Popup {
    id: dialog

    required property DialogAnswer answer
    required property QtObject store
    required property var bytes
    required property string name
    property real textScale: 1

    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 380)
    padding: 22
    background: Rectangle { radius: 22; color: "#ffffff" }
    onClosed: answer.give(null)

    ScanDialogState {
        id: st
        store: dialog.store
        bytes: dialog.bytes
        name: dialog.name
        onPassed: function(ticket) { dialog.answer.give(ticket); dialog.close() }
    }
    onOpened: st.start()

    contentItem: ColumnLayout {
        objectName: "scanDialog"
        spacing: 14
        RowLayout {
            spacing: 10
            ChatGlyph {
                name: st.checking ? "shield" : st.virus ? "badshield" : "warn"
                color: st.checking ? "#00a884" : st.virus ? "#ea0038" : "#f59e0b"
                size: 26
            }
            Text {
                objectName: "scanTitle"
                Layout.fillWidth: true
                text: st.checking ? "Checking for viruses…" : st.virus ? "Virus found" : "Not sent"
                font.family: "Poppins"
                font.pixelSize: Math.round(18 * dialog.textScale)
                font.weight: Font.DemiBold
                color: "#111b21"
            }
        }
        RowLayout {
            spacing: 10
            Rectangle {
                width: 36; height: 36; radius: 8
                color: Qt.rgba(st.kindColor.r, st.kindColor.g, st.kindColor.b, 0.12)
                ChatGlyph { anchors.centerIn: parent; name: st.kindSign; color: st.kindColor; size: 22 }
            }
            Text {
                objectName: "scanName"
                Layout.fillWidth: true
                text: dialog.name
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                maximumLineCount: 2
                elide: Text.ElideRight
                font.weight: Font.Bold
                font.pixelSize: Math.round(14 * dialog.textScale)
                color: "#111b21"
            }
        }
        ProgressBar {
            objectName: "scanProgress"
            visible: st.checking
            Layout.fillWidth: true
            indeterminate: true
            contentItem: Item {
                implicitHeight: 4
                clip: true
                Rectangle {
                    id: runner
                    width: parent.width * 0.35; height: 4; radius: 2
                    color: "#00a884"
                    NumberAnimation on x { from: -runner.width; to: runner.parent.width; duration: 1100; loops: Animation.Infinite; running: st.checking }
                }
            }
            background: Rectangle { implicitHeight: 4; radius: 2; color: "#d8f3ec" }
        }
        Text {
            objectName: "scanFailure"
            visible: !st.checking && st.failure !== ""
            Layout.fillWidth: true
            text: st.failure
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: st.virus ? "#ea0038" : "#3b4a54"
            font.pixelSize: Math.round(14 * dialog.textScale)
        }
        TextAction {
            objectName: "scanOk"
            visible: !st.checking && st.failure !== ""
            Layout.alignment: Qt.AlignRight
            text: "OK"
            onClicked: { dialog.answer.give(null); dialog.close() }
        }
    }
}
