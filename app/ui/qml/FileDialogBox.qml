import QtQuick
import QtQuick.Dialogs
import Quelmo

// The desktop's dialog for opening one file or saving one; answers the chosen
// file's address, or nothing. Where the desktop has none, Qt draws its own.
FileDialog {
    required property DialogAnswer answer
    property real textScale: 1
    property bool saving: false

    fileMode: saving ? FileDialog.SaveFile : FileDialog.OpenFile
    acceptLabel: saving ? "Save" : "Open"
    rejectLabel: "Cancel"
    onAccepted: answer.give(selectedFile)
    onRejected: answer.give(null)
}
