import QtQuick
import QtQuick.Dialogs
import Quelmo

// The desktop's save dialog; answers the chosen file's address, or nothing.
FileDialog {
    id: dialog
    required property DialogAnswer answer
    required property string suggested
    required property url folder
    property real textScale: 1

    fileMode: FileDialog.SaveFile
    currentFolder: folder
    selectedFile: folder + "/" + encodeURIComponent(suggested)
    onAccepted: answer.give(selectedFile)
    onRejected: answer.give(null)
}
