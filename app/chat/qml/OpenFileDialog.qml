import QtQuick
import QtQuick.Dialogs
import Quelmo

// The desktop's file-open dialog; answers the chosen file's address, or nothing.
FileDialog {
    required property DialogAnswer answer
    property real textScale: 1
    fileMode: FileDialog.OpenFile
    onAccepted: answer.give(selectedFile)
    onRejected: answer.give(null)
}
